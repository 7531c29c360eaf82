// Child processes on Windows, which cannot fork: the validator starts itself again with the
// work's name ("validate LIBRARY --seed N ... --child NAME"), in a job object that ends
// whatever the child starts when it is killed. The child reports over an inherited pipe whose
// handle it finds in TANDEM_VALIDATE_PIPE; its own stdout goes to stderr, where whatever the
// library prints belongs. A crash is the child's unhandled system exception, whose code
// becomes its exit code.
#include "host/validate/child_process.h"

#include "platform/win32/wide.h"
#include "platform/win32/windows_api.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <io.h>

namespace tandem::validate {
namespace {

std::vector<std::string> g_launcher;

// One argument as the system's command line parser reads it back.
std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

void Send(HANDLE pipe, char kind, const std::string& text) {
    std::string line(1, kind);
    line += text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    line += '\n';
    DWORD written = 0;
    for (std::size_t at = 0; at < line.size(); at += written)
        if (!WriteFile(pipe, line.data() + at, DWORD(line.size() - at), &written, nullptr) ||
            written == 0)
            return;
}

// An exception nothing handled: the child ends at once with its code, without a dialog, a
// debugger or the library's finalisation.
LONG WINAPI EndWithException(EXCEPTION_POINTERS* e) {
    TerminateProcess(GetCurrentProcess(), e->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

bool IsCrashCode(DWORD code) {
    return (code & 0xC0000000u) == 0xC0000000u || code == 0x80000003u;
}

} // namespace

void SetChildLauncher(const std::vector<std::string>& arguments) {
    g_launcher = arguments;
}

int ServeChildWork(const ChildWork& work) {
    const char* handle = std::getenv("TANDEM_VALIDATE_PIPE");
    if (!handle) {
        std::fprintf(stderr, "tandem-host validate: --child is for a parent validator\n");
        return 2;
    }
    const HANDLE pipe = HANDLE(std::uintptr_t(std::strtoull(handle, nullptr, 0)));
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndWithException);
    // The table is the parent's; what the library prints goes to stderr.
    std::fflush(stdout);
    _dup2(_fileno(stderr), _fileno(stdout));
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    std::string report;
    try {
        report = work.run([pipe](const std::string& step) { Send(pipe, 'S', step); });
    } catch (...) {
        TerminateProcess(GetCurrentProcess(), 3);
    }
    Send(pipe, 'R', report);
    std::fflush(nullptr);
    // Straight out, as the POSIX child does: the library's own finalisation is the business of
    // the checks that unload it.
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}

ChildOutcome RunInChild(const ChildWork& work, double timeoutSeconds) {
    ChildOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        outcome.report = "FAIL\tcannot create a pipe";
        return outcome;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    wchar_t self[MAX_PATH * 2];
    const DWORD selfLength = GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
    std::wstring command = Quoted(std::wstring(self, selfLength));
    for (const std::string& a : g_launcher)
        command += L" " + Quoted(win32::Wide(a));
    command += L" --child " + Quoted(win32::Wide(work.name));
    const std::wstring pipeValue = std::to_wstring(std::uintptr_t(writeEnd));
    SetEnvironmentVariableW(L"TANDEM_VALIDATE_PIPE", pipeValue.c_str());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job)
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    std::fflush(nullptr);
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(L"TANDEM_VALIDATE_PIPE", nullptr);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        if (job) CloseHandle(job);
        outcome.end = ChildOutcome::End::Silent;
        outcome.exitCode = -1;
        return outcome;
    }
    if (job) AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    std::string pending;
    bool timedOut = false, reported = false, ended = false;
    char buffer[4096];
    // Until the report, or the child's end with nothing left in the pipe.
    while (!reported) {
        if (elapsed() >= timeoutSeconds) {
            timedOut = true;
            break;
        }
        DWORD available = 0;
        if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break; // closed
        if (available == 0) {
            if (ended) break;
            ended = WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0;
            continue;
        }
        DWORD n = 0;
        if (!ReadFile(readEnd, buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr) ||
            n == 0)
            break;
        pending.append(buffer, n);
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (line.empty()) continue;
            if (line[0] == 'S') outcome.lastStep = line.substr(1);
            if (line[0] == 'R') {
                outcome.report = line.substr(1);
                reported = true;
            }
        }
    }
    CloseHandle(readEnd);
    const double left = timeoutSeconds - elapsed();
    if (!timedOut && WaitForSingleObject(process.hProcess, left > 0 ? DWORD(left * 1000) + 1 : 0) !=
                         WAIT_OBJECT_0)
        timedOut = true;
    if (timedOut) {
        if (job) TerminateJobObject(job, 1);
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (job) CloseHandle(job);
    outcome.seconds = elapsed();
    if (timedOut) {
        outcome.end = ChildOutcome::End::TimedOut;
    } else if (IsCrashCode(code) || code == 3) {
        // 3: abort(), as the C runtime ends a process with it.
        outcome.end = ChildOutcome::End::Crashed;
        outcome.signal = int(code);
    } else if (!outcome.report.empty() && code == 0) {
        outcome.end = ChildOutcome::End::Reported;
    } else {
        outcome.end = ChildOutcome::End::Silent;
        outcome.exitCode = int(code);
    }
    return outcome;
}

std::string SignalName(int signal) {
    const auto code = DWORD(signal);
    if (code == 3) return "abort() (exit code 3)";
    const char* name = nullptr;
    switch (code) {
    case 0xC0000005u:
        name = "access violation";
        break;
    case 0xC000001Du:
        name = "illegal instruction";
        break;
    case 0xC0000094u:
        name = "integer division by zero";
        break;
    case 0xC000008Eu:
        name = "floating-point division by zero";
        break;
    case 0xC0000090u:
        name = "floating-point invalid operation";
        break;
    case 0xC00000FDu:
        name = "stack overflow";
        break;
    case 0xC0000409u:
        name = "stack buffer overrun";
        break;
    case 0x80000003u:
        name = "breakpoint";
        break;
    default:
        break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
    return name ? std::string(text) + " (" + name + ")" : std::string(text);
}

} // namespace tandem::validate
