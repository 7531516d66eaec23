#pragma once
// What every helper that starts a process does so that none outlives its
// test: the child dies with the process that started it, however that one
// ends (a crash, an exit in the middle of a test, CTest's kill on a timeout);
// a watcher kills the process groups it leads then, with whatever the child
// started in them; and whoever owns it kills its whole process group and
// reaps it.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace pellith::harness {

// In the child, after fork and after any change of user (which clears the
// setting): SIGKILL when `parent` goes. A parent already gone ends it here.
inline void dieWithParent(pid_t parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(125);
}

// A process of its own that waits for the test process to end, which closes
// its end of a pipe however it ends, and then kills the process groups
// (their leader's death signal reaches only the leader: a shell's jobs, a
// launcher's server would live on).
struct GroupWatch {
    pid_t watcher = -1;
    int hold = -1;  // the test's end of the pipe
};

inline GroupWatch watchGroups(pid_t group, pid_t other = -1) {
    GroupWatch w;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return w;
    w.watcher = ::fork();
    if (w.watcher == 0) {
        // None of the test's descriptors stays open here (a pipe's end held
        // would keep its reader from ever seeing the end), and no signal
        // meant for the test's process group reaches it.
        if (ends[0] > 0) ::close_range(0, static_cast<unsigned>(ends[0]) - 1, 0);
        ::close_range(static_cast<unsigned>(ends[0]) + 1, ~0U, 0);
        ::setpgid(0, 0);
        for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU})
            ::signal(sig, SIG_IGN);
        char b;
        while (::read(ends[0], &b, 1) < 0 && errno == EINTR) {
        }
        ::kill(-group, SIGKILL);
        if (other > 0) ::kill(-other, SIGKILL);
        ::_exit(0);
    }
    ::close(ends[0]);
    if (w.watcher < 0) {
        ::close(ends[1]);
        return w;
    }
    w.hold = ends[1];
    return w;
}

// The owner is finishing the groups itself: the watcher goes first, so that
// it can never kill a group whose number a new process has taken since.
inline void stopWatch(GroupWatch& w) {
    if (w.watcher > 0) {
        ::kill(w.watcher, SIGKILL);
        while (::waitpid(w.watcher, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (w.hold >= 0) ::close(w.hold);
    w = {};
}

// Kills the process and the process group it leads (whatever it started
// there goes too), then waits for it. Its wait status, or -1.
inline int killAndReap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = -1;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace pellith::harness
