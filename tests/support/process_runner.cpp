/*
 * Starts a program with its standard streams joined to files, pipes or given descriptors, then
 * reads it, waits for it and ends it. spawnProgram prepares everything, forks and returns a
 * Spawned with the pids and the tester's pipe ends; the reading and waiting functions work on that
 * object, and finish, which its destructor calls too, kills and reaps what is left. runProgram
 * goes the whole way for a program that ends by itself. A pid or descriptor of -1 means there is
 * none, which moving and repeated finishing rely on.
 */
#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/clock.h"

namespace pellith::harness {
namespace {

using platform::nowMs;

// What the child needs, made before the fork: after it only system calls run.
struct ChildPlan {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    // These point into the strings above, so argv and env must not change once seal has run.
    std::vector<char*> argvPointers;
    std::vector<char*> envPointers;

    // Called once, after both lists are filled: a second call would add its pointers behind the
    // closing null, where execve no longer looks.
    void seal() {
        for (std::string& a : argv) argvPointers.push_back(a.data());
        argvPointers.push_back(nullptr);
        for (std::string& e : env) envPointers.push_back(e.data());
        envPointers.push_back(nullptr);
    }
};

// Every signal as a fresh process has it, whatever the tester ignores or blocks.
void defaultSignals() {
    // Ignored signals and the blocked mask survive an exec, so they must be put back here. The
    // calls for SIGKILL and SIGSTOP fail, which changes nothing.
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void setLimit(int resource, rlim_t value) {
    // The soft and the hard limit are the same, so an unprivileged program cannot raise its own
    // again.
    rlimit limit{value, value};
    if (::setrlimit(resource, &limit) != 0) ::_exit(126);
}

// The stdinCommand, writing into `to`.
pid_t startFeeder(ChildPlan& plan, int to) {
    // Taken before the fork, since in the child getpid would give the child's own id.
    const pid_t tester = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        dieWithParent(tester);
        ::setpgid(0, 0);   // a group of its own, which its owner kills
        defaultSignals();  // a reader that has gone ends it
        int null = ::open("/dev/null", O_RDONLY);
        // dup2 gives copies without close-on-exec, so 0 and 1 stay open in the command while the
        // pipe's original ends close.
        if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(to, 1) < 0) ::_exit(127);
        ::execv(plan.argvPointers[0], plan.argvPointers.data());
        ::_exit(127);
    }
    // Parent and child both set the group, so it exists whichever of them runs first.
    if (pid > 0) ::setpgid(pid, pid);  // before anyone may kill the group
    return pid;
}

// May be called again on the same variable: -1 marks it closed, and a number the system has since
// given to another file is not touched.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

std::string makeTempDir() {
    // mkdtemp writes the name over the X's, hence an array of its own and not a pointer to a
    // literal.
    char pattern[] = "/tmp/pellith-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void removeTree(const std::string& dir) {
    // With -f a folder already gone is no error.
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("rm failed");
}

void writeFile(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes have left its
    // buffer when the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Spawned spawnProgram(const std::string& workDir, const RunOptions& options) {
    Spawned p;
    std::string inPath = options.stdinPath;
    // Given bytes go through a file and not a pipe, so nobody has to feed them while the output is
    // read. The next such run in the same folder writes over it.
    if (inPath.empty() && options.stdinCommand.empty() && !options.stdinPipe) {
        inPath = workDir + "/.stdin";
        writeFile(inPath, options.stdinBytes);
    }
    int inPipe[2] = {-1, -1};
    // Without O_CLOEXEC the program would inherit the writing end of its own input and never see
    // that input end.
    if ((options.stdinPipe || !options.stdinCommand.empty()) && pipe2(inPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    int outPipe[2] = {-1, -1};
    if (options.stdoutPath.empty() && options.stdoutFd < 0 && pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    int errPipe[2] = {-1, -1};
    if (options.stderrFd < 0 && pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    if (!options.stdinCommand.empty()) {
        ChildPlan feeder;
        feeder.argv = options.stdinCommand;
        feeder.seal();
        p.feeder = startFeeder(feeder, inPipe[1]);
        // The tester's copy must go, or the program would not see the end of input when the
        // command ends. It also leaves p.input at -1, as the test has nothing to write into.
        closeFd(inPipe[1]);
    }

    ChildPlan plan;
    plan.argv = {options.binary.empty() ? std::string(PELLITH_BINARY) : options.binary};
#ifdef PELLITH_LAUNCHER
    // The binary is not the machine's own: the launcher runs it (Wine).
    plan.argv.insert(plan.argv.begin(), PELLITH_LAUNCHER);
#endif
    plan.argv.insert(plan.argv.end(), options.args.begin(), options.args.end());
    // The whole environment of the program: nothing set in the tester's own reaches it.
    plan.env = {"LC_ALL=C.UTF-8"};
    plan.seal();
    const pid_t tester = getpid();
    p.pid = fork();
    if (p.pid < 0) throw std::runtime_error("fork failed");
    if (p.pid == 0) {
        defaultSignals();
        if (options.ownSession)
            setsid();  // no controlling terminal: nothing reaches the tester's terminal
        else
            setpgid(0, 0);
        setLimit(RLIMIT_CORE, 0);
        if (options.addressSpaceLimit != 0) setLimit(RLIMIT_AS, options.addressSpaceLimit);
        if (options.fileSizeLimit != 0) setLimit(RLIMIT_FSIZE, options.fileSizeLimit);
        // The files are opened before the chdir below, so relative paths in the options count from
        // the tester's folder.
        int in = inPipe[0] >= 0 ? inPipe[0] : open(inPath.c_str(), O_RDONLY);
        int out = options.stdoutFd >= 0 ? options.stdoutFd
                  : outPipe[1] >= 0
                      ? outPipe[1]
                      : open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = options.stderrFd >= 0 ? options.stderrFd : errPipe[1];
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(workDir.c_str()) != 0)
            _exit(127);
        // The group changes first, because after setuid the process may no longer change it. Tests
        // not run as root skip both.
        if (options.asUser != -1 && geteuid() == 0 &&
            (setgid(options.asUser) != 0 || setuid(options.asUser) != 0))
            _exit(127);
        // Comes after the change of user, which on Linux clears a parent-death signal set earlier.
        dieWithParent(tester);
        execve(plan.argvPointers[0], plan.argvPointers.data(), plan.envPointers.data());
        _exit(127);
    }
    // The group the child makes, before anyone may kill it (a session the
    // child makes for itself: a group leader could not make one).
    if (!options.ownSession) setpgid(p.pid, p.pid);
    p.watch = watchGroups(p.pid, p.feeder);
    // The child's ends are closed here, or reading the output would never come to its end while
    // the tester itself held a writer.
    closeFd(inPipe[0]);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    p.input = inPipe[1];
    p.output = outPipe[0];
    p.errors = errPipe[0];
    return p;
}

bool readOutputUntil(Spawned& p, std::string& got, std::string_view want, int timeoutMs) {
    const int64_t deadline = nowMs() + timeoutMs;
    // `got` is searched before the first read, so a text left in it by an earlier call counts at
    // once.
    while (got.find(want) == std::string::npos) {
        const int64_t left = deadline - nowMs();
        if (left <= 0 || p.output < 0) return false;
        pollfd fd{p.output, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(p.output, buffer, sizeof buffer);
        if (n <= 0) return false;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

bool waitUntilCatching(const Spawned& p, int signal, int timeoutMs) {
    const int64_t deadline = nowMs() + timeoutMs;
    const std::string path = "/proc/" + std::to_string(p.pid) + "/status";
    for (;;) {
        std::ifstream status(path);
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) != 0) continue;
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            // The line is a hexadecimal mask in which bit n - 1 stands for signal n: SIGINT is 2,
            // so a mask of 2 has it caught.
            if ((caught >> (signal - 1)) & 1) return true;
        }
        if (nowMs() > deadline) return false;
        usleep(2000);
    }
}

bool waitForStatus(Spawned& p, int timeoutMs, bool stops) {
    const int64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while nothing has changed. An end seen here is also reaped, so a later
        // call has nothing to wait for and only uses up its time.
        pid_t done = waitpid(p.pid, &status, WNOHANG | (stops ? WUNTRACED : 0));
        if (done == p.pid) {
            p.status = status;
            // A stopped program has not ended, so finish will still kill and reap it.
            p.ended = !WIFSTOPPED(status);
            return true;
        }
        if (nowMs() > deadline) return false;
        usleep(2000);
    }
}

void finish(Spawned& p) {
    // The watch knows the groups by number, and the system may reuse a number once its process is
    // reaped, so the watch ends first.
    stopWatch(p.watch);
    if (p.pid > 0 && !p.ended) {
        p.status = killAndReap(p.pid);
        p.ended = true;
    }
    if (p.feeder > 0) {
        killAndReap(p.feeder);
        p.feeder = -1;
    }
    closeFd(p.input);
    closeFd(p.output);
    closeFd(p.errors);
}

// The other object keeps only -1s, so its destructor kills and closes nothing.
Spawned::Spawned(Spawned&& other) noexcept
    : pid(std::exchange(other.pid, -1)),
      feeder(std::exchange(other.feeder, -1)),
      input(std::exchange(other.input, -1)),
      output(std::exchange(other.output, -1)),
      errors(std::exchange(other.errors, -1)),
      ended(other.ended),
      status(other.status),
      watch(std::exchange(other.watch, {})) {}

Spawned& Spawned::operator=(Spawned&& other) noexcept {
    if (this != &other) {
        // The program held so far is ended before its pids and descriptors are overwritten, or
        // nothing would reap it.
        finish(*this);
        pid = std::exchange(other.pid, -1);
        feeder = std::exchange(other.feeder, -1);
        input = std::exchange(other.input, -1);
        output = std::exchange(other.output, -1);
        errors = std::exchange(other.errors, -1);
        ended = other.ended;
        status = other.status;
        watch = std::exchange(other.watch, {});
    }
    return *this;
}

Spawned::~Spawned() {
    finish(*this);
}

ProcessResult runProgram(const std::string& workDir, const RunOptions& options) {
    ProcessResult result;
    Spawned p = spawnProgram(workDir, options);
    const int64_t deadline = nowMs() + options.timeoutSeconds * 1000L;
    // Both pipes are read as the bytes come, so that neither can fill and hold the program up.
    while (p.output >= 0 || p.errors >= 0) {
        const int64_t left = deadline - nowMs();
        if (left <= 0) {
            result.timedOut = true;
            break;
        }
        // poll passes over a negative descriptor and gives it no events, so a pipe already closed
        // needs no case of its own.
        pollfd fds[2] = {{p.output, POLLIN, 0}, {p.errors, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(std::min<int64_t>(left, 1000))) <= 0) continue;
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            int& fd = i == 0 ? p.output : p.errors;
            std::string& into = i == 0 ? result.output : result.errors;
            ssize_t n = read(fd, buffer, sizeof buffer);
            // A hang-up also wakes the poll; the read then gives 0, and the closed pipe brings the
            // loop nearer its end.
            if (n <= 0) {
                closeFd(fd);
                continue;
            }
            into.append(buffer, static_cast<std::size_t>(n));
            if (i == 0 && options.outputLimit != 0 && into.size() >= options.outputLimit) {
                // With a limit of 100 and 90 bytes held, a read of 50 makes 140, cut back to 100.
                into.resize(options.outputLimit);
                closeFd(fd);  // the reader goes away, like `head -c`
            }
        }
    }
    // A program can close its streams and run on; it gets what is left of the time, and at least
    // one look.
    const int64_t left = deadline - nowMs();
    if (result.timedOut || !waitForStatus(p, static_cast<int>(std::max<int64_t>(left, 0))))
        result.timedOut = true;
    finish(p);
    // Read after finish, which sets the status of a program it had to kill.
    result.status = p.status;
    return result;
}

ProcessResult runRedirected(const std::string& stdinBytes, const std::string& workDir,
                            RunOptions options) {
    options.stdinBytes = stdinBytes;
    return runProgram(workDir, options);
}

}  // namespace pellith::harness
