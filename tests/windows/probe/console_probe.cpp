// Runs a program on this console as a user's shell would, and stands in for
// the system in what a terminal cannot do under Wine: it reports what only
// another program on the same console can see, whether the console's modes
// are back as they were when the program has ended and the program's full
// exit code; and it delivers the console's control events to the program
// as the system does, as a new thread in the program at CtrlRoutine.
//   pellith-console-probe PROGRAM [ARG...]
// (Wine starts the program in a session of its own, where the terminal's
// Ctrl+C cannot reach it: the probe takes it and passes it on.) While the
// program runs, the probe watches its working folder for two files a test
// may create, acts on them and removes them:
//   break   Ctrl+Break
//   close   the console's closing report (CTRL_CLOSE_EVENT)
// When the program has ended the probe writes one line,
//   ended 0xCODE, modes as found
// or "..., modes changed: input 0x.. -> 0x.., output 0x.. -> 0x..", and ends
// with the program's exit code. The program is started ignoring Ctrl+C, as
// a program started so inherits it: it must take Ctrl+C back itself.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

HANDLE gProgram = nullptr;

// Delivers a control event to the program. The system's DLLs stand at the
// same address in every process.
void deliver(DWORD event) {
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    if (routine == nullptr || gProgram == nullptr) return;
    const HANDLE thread = ::CreateRemoteThread(
        gProgram, nullptr, 0, routine, reinterpret_cast<void*>(std::uintptr_t{event}), 0, nullptr);
    if (thread != nullptr) ::CloseHandle(thread);
}

// The probe's own Ctrl+C and Ctrl+Break go on to the program; the probe stays
// to report.
BOOL WINAPI passOn(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) deliver(event);
    return TRUE;
}

bool takeFile(const wchar_t* name) {
    return ::DeleteFileW(name) != 0;
}

std::wstring commandLine(int argc, wchar_t** argv) {
    std::wstring line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += L' ';
        line += L'"';
        line += argv[i];
        line += L'"';
    }
    return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pellith-console-probe PROGRAM [ARG...]\n");
        return 2;
    }
    const HANDLE input =
        ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE output =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD inputBefore = 0, outputBefore = 0;
    if (!::GetConsoleMode(input, &inputBefore) || !::GetConsoleMode(output, &outputBefore)) {
        std::fprintf(stderr, "pellith-console-probe: not on a console\n");
        return 2;
    }
    ::SetConsoleCtrlHandler(passOn, TRUE);
    takeFile(L"break");
    takeFile(L"close");

    std::wstring line = commandLine(argc, argv);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION program{};
    ::SetConsoleCtrlHandler(nullptr, TRUE);  // inherited by the program
    const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &start, &program);
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    if (!started) {
        std::fprintf(stderr, "pellith-console-probe: cannot start the program (%lu)\n",
                     ::GetLastError());
        return 2;
    }
    ::CloseHandle(program.hThread);
    gProgram = program.hProcess;
    while (::WaitForSingleObject(program.hProcess, 20) == WAIT_TIMEOUT) {
        if (takeFile(L"break")) deliver(CTRL_BREAK_EVENT);
        if (takeFile(L"close")) deliver(CTRL_CLOSE_EVENT);
    }
    DWORD code = 0;
    ::GetExitCodeProcess(program.hProcess, &code);

    DWORD inputAfter = 0, outputAfter = 0;
    ::GetConsoleMode(input, &inputAfter);
    ::GetConsoleMode(output, &outputAfter);
    char report[160];
    if (inputAfter == inputBefore && outputAfter == outputBefore)
        std::snprintf(report, sizeof report, "ended 0x%08lX, modes as found\r\n", code);
    else
        std::snprintf(
            report, sizeof report,
            "ended 0x%08lX, modes changed: input 0x%lX -> 0x%lX, output 0x%lX -> 0x%lX\r\n", code,
            inputBefore, inputAfter, outputBefore, outputAfter);
    DWORD written = 0;
    ::WriteFile(output, report, static_cast<DWORD>(std::strlen(report)), &written, nullptr);
    return static_cast<int>(code);
}
