#include <windows.h>

#include <algorithm>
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

// Reads to the end; beyond cap the bytes are dropped and over is set.
void readAll(HANDLE h, std::string& into, size_t cap, bool& over) {
    char buf[65536];
    DWORD n;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) {
        size_t room = into.size() < cap ? cap - into.size() : 0;
        into.append(buf, std::min<size_t>(room, n));
        if (n > room) over = true;
    }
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
    const std::chrono::milliseconds deadline = limits.deadline;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE inR, inW, outR, outW, errR, errW;
    if (!CreatePipe(&inR, &inW, &sa, 0)) return r.startError = "pipe", r;
    if (!CreatePipe(&outR, &outW, &sa, 0)) {
        CloseHandle(inR), CloseHandle(inW);
        return r.startError = "pipe", r;
    }
    if (!CreatePipe(&errR, &errW, &sa, 0)) {
        CloseHandle(inR), CloseHandle(inW), CloseHandle(outR), CloseHandle(outW);
        return r.startError = "pipe", r;
    }
    // Our ends stay in this process.
    SetHandleInformation(inW, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outR, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errR, HANDLE_FLAG_INHERIT, 0);

    std::wstring cmd = quoteArg(widen(exe));
    for (const auto& a : args) cmd += L" " + quoteArg(widen(a));
    InheritOnly inherit({inR, outW, errW});
    if (!inherit.list()) {
        CloseHandle(inR), CloseHandle(outW), CloseHandle(errW);
        CloseHandle(inW), CloseHandle(outR), CloseHandle(errR);
        r.startError = "CreateProcess " + exe + ": handle list: error " + std::to_string(GetLastError());
        return r;
    }
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    si.StartupInfo.hStdInput = inR;
    si.StartupInfo.hStdOutput = outW;
    si.StartupInfo.hStdError = errW;
    si.lpAttributeList = inherit.list();
    PROCESS_INFORMATION pi{};
    std::wstring wexe = widen(exe), wcwd = widen(cwd);
    BOOL ok = CreateProcessW(wexe.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                             CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, wcwd.c_str(),
                             &si.StartupInfo, &pi);
    CloseHandle(inR);
    CloseHandle(outW);
    CloseHandle(errW);
    if (!ok) {
        r.startError = "CreateProcess " + exe + ": error " + std::to_string(GetLastError());
        CloseHandle(inW), CloseHandle(outR), CloseHandle(errR);
        return r;
    }
    r.started = true;
    std::thread writer([&] {
        size_t off = 0;
        while (off < input.size()) {
            DWORD n = 0;
            DWORD want = DWORD(std::min<size_t>(input.size() - off, 1 << 20));
            if (!WriteFile(inW, input.data() + off, want, &n, nullptr)) break;
            off += n;
        }
        CloseHandle(inW);
    });
    bool errOver = false;
    std::thread outReader([&] { readAll(outR, r.out, limits.maxOut, r.outputTooLarge); });
    std::thread errReader([&] { readAll(errR, r.err, limits.maxErr, errOver); });
    DWORD wait = WaitForSingleObject(pi.hProcess, DWORD(deadline.count()));
    if (wait == WAIT_TIMEOUT) {
        r.timedOut = true;
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    writer.join();
    outReader.join();
    errReader.join();
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    r.exitCode = int(code);
    CloseHandle(outR);
    CloseHandle(errR);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return r;
}

}  // namespace kvhost
