#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include "process.h"
#include "utf16_windows.h"

namespace kvhost {

const char* const kExeSuffix = ".exe";

namespace {

// One argument quoted as the C runtime splits command lines.
std::wstring quoteArg(const std::wstring& a) {
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        if (c == L'"') out.append(slashes * 2 + 1, L'\\');
        else out.append(slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    out += L'"';
    return out;
}

// The attribute that limits what a child inherits to the given handles.
// Pipes of other children, made inheritable in other threads at the same
// moment, stay out of it, so a pipe ends when its own child ends.
class InheritOnly {
public:
    explicit InheritOnly(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buf_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list);
            return;
        }
        list_ = list;
    }
    ~InheritOnly() {
        if (list_) DeleteProcThreadAttributeList(list_);
    }
    InheritOnly(const InheritOnly&) = delete;
    InheritOnly& operator=(const InheritOnly&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> buf_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// A handle closed with its owner.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    HANDLE* put() {
        reset();
        return &h_;
    }
    explicit operator bool() const { return h_ != nullptr; }
    void reset() {
        if (h_) CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

std::string lastError(const std::string& what) { return what + ": error " + std::to_string(GetLastError()); }

// A job for one child and everything it starts: closing the handle ends
// them all, and a crash ends its process at once (no error report window
// holds it until the deadline). Null with err set when it cannot be made.
HANDLE makeJob(std::string& err) {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) {
        err = lastError("CreateJobObject");
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info)) {
        err = lastError("SetInformationJobObject");
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// Reads to the end; beyond cap the bytes are dropped, over is set and the
// event (when given) is signalled.
void readAll(HANDLE h, std::string& into, size_t cap, bool& over, HANDLE overEvent) {
    char buf[65536];
    DWORD n;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) {
        size_t room = into.size() < cap ? cap - into.size() : 0;
        into.append(buf, std::min<size_t>(room, n));
        if (n > room && !over) {
            over = true;
            if (overEvent) SetEvent(overEvent);
        }
    }
}

// An exit code that is an exception's status (0xC0000005 and the like):
// the process crashed. Given as the C runtime's signal for it, and a
// description that names the status.
bool crashOf(DWORD code, int& signal, std::string& name) {
    if ((code & 0xF0000000u) != 0xC0000000u) return false;
    struct Known {
        DWORD code;
        int signal;
        const char* name;
    };
    static const Known known[] = {
        {0xC0000005u, SIGSEGV, "access violation"},
        {0xC0000006u, SIGSEGV, "in-page error"},
        {0xC00000FDu, SIGSEGV, "stack overflow"},
        {0xC000001Du, SIGILL, "illegal instruction"},
        {0xC0000096u, SIGILL, "privileged instruction"},
        {0xC0000094u, SIGFPE, "integer division by zero"},
        {0xC0000095u, SIGFPE, "integer overflow"},
        {0xC0000374u, SIGABRT, "heap corruption"},
        {0xC0000409u, SIGABRT, "fail-fast exception"},
    };
    signal = SIGABRT;
    name.clear();
    if (code >= 0xC000008Cu && code <= 0xC0000093u) signal = SIGFPE, name = "floating-point exception";
    for (const Known& k : known)
        if (k.code == code) signal = k.signal, name = k.name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    name += std::string(name.empty() ? "" : ", ") + "exception " + hex;
    return true;
}

}  // namespace

std::string startDetached(const std::string& exe, const std::vector<std::string>& args) {
    std::wstring cmd = quoteArg(widen(exe));
    for (const auto& a : args) cmd += L" " + quoteArg(widen(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    std::wstring wexe = widen(exe);
    if (!CreateProcessW(wexe.c_str(), cmd.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &si, &pi))
        return "CreateProcess " + exe + ": error " + std::to_string(GetLastError());
    bool released = CloseHandle(pi.hThread) != 0;
    released = CloseHandle(pi.hProcess) != 0 && released;
    if (!released) return "release " + exe + ": error " + std::to_string(GetLastError());
    return "";
}

ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                         std::string_view input, const ProcessLimits& limits) {
    ProcessResult r;
    const ULONGLONG until = GetTickCount64() + ULONGLONG(std::max<long long>(0, limits.deadline.count()));
    Handle job(makeJob(r.startError));
    if (!job) return r;
    Handle overCap(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!overCap) return r.startError = lastError("CreateEvent"), r;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    Handle inR, inW, outR, outW, errR, errW;
    if (!CreatePipe(inR.put(), inW.put(), &sa, 0) || !CreatePipe(outR.put(), outW.put(), &sa, 0) ||
        !CreatePipe(errR.put(), errW.put(), &sa, 0))
        return r.startError = lastError("CreatePipe"), r;
    // Our ends stay in this process.
    SetHandleInformation(inW.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outR.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errR.get(), HANDLE_FLAG_INHERIT, 0);

    std::wstring cmd = quoteArg(widen(exe));
    for (const auto& a : args) cmd += L" " + quoteArg(widen(a));
    InheritOnly inherit({inR.get(), outW.get(), errW.get()});
    if (!inherit.list()) return r.startError = lastError("CreateProcess " + exe + ": handle list"), r;
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    si.StartupInfo.hStdInput = inR.get();
    si.StartupInfo.hStdOutput = outW.get();
    si.StartupInfo.hStdError = errW.get();
    si.lpAttributeList = inherit.list();
    PROCESS_INFORMATION pi{};
    std::wstring wexe = widen(exe), wcwd = widen(cwd);
    // Suspended until it is in the job, so nothing it starts escapes it.
    BOOL ok = CreateProcessW(wexe.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                             CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                             wcwd.c_str(), &si.StartupInfo, &pi);
    if (!ok) return r.startError = lastError("CreateProcess " + exe), r;
    Handle process(pi.hProcess), thread(pi.hThread);
    inR.reset();
    outW.reset();
    errW.reset();
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        r.startError = lastError("AssignProcessToJobObject " + exe);
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
        return r;
    }
    if (ResumeThread(thread.get()) == DWORD(-1)) {
        r.startError = lastError("ResumeThread " + exe);
        TerminateJobObject(job.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
        return r;
    }
    r.started = true;
    thread.reset();

    // Standard input and both outputs go through threads of their own; this
    // one watches the clock, the cap and the child.
    std::thread writer([&] {
        size_t off = 0;
        while (off < input.size()) {
            DWORD n = 0;
            DWORD want = DWORD(std::min<size_t>(input.size() - off, 1 << 20));
            if (!WriteFile(inW.get(), input.data() + off, want, &n, nullptr)) break;
            off += n;
        }
        inW.reset();
    });
    bool errOver = false;
    std::thread outReader([&] { readAll(outR.get(), r.out, limits.maxOut, r.outputTooLarge, overCap.get()); });
    std::thread errReader([&] { readAll(errR.get(), r.err, limits.maxErr, errOver, nullptr); });
    HANDLE waitFor[2] = {process.get(), overCap.get()};
    ULONGLONG now = GetTickCount64();
    DWORD left = now < until ? DWORD(std::min<ULONGLONG>(until - now, INFINITE - 1)) : 0;
    DWORD wait = WaitForMultipleObjects(2, waitFor, FALSE, left);
    if (wait == WAIT_TIMEOUT) r.timedOut = true;
    // Whatever is left in the job goes: all of it at the deadline or past
    // the cap, and what the child started once it has ended (it may hold
    // the output open).
    if (!TerminateJobObject(job.get(), 1)) TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
    writer.join();
    outReader.join();
    errReader.join();
    if (r.timedOut || r.outputTooLarge) return r;  // killed by us: neither an exit status nor a crash
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    if (crashOf(code, r.signal, r.signalName))
        r.crashStatus = code;
    else
        r.exitCode = int(code);
    return r;
}

}  // namespace kvhost
