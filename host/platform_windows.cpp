#include <windows.h>
#include <bcrypt.h>
#include <shlobj.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "platform.h"
#include "utf16_windows.h"

namespace kvhost {

namespace {

std::string lastError() {
    DWORD e = GetLastError();
    wchar_t* msg = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, e, 0, reinterpret_cast<wchar_t*>(&msg), 0, nullptr);
    std::string out = msg ? narrow(msg) : "error " + std::to_string(e);
    if (msg) LocalFree(msg);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace

std::string appDir() {
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, buf, DWORD(sizeof buf / sizeof buf[0]));
    if (n == 0) return ".";
    std::wstring p(buf, n);
    size_t slash = p.find_last_of(L"\\/");
    return slash == std::wstring::npos ? "." : narrow(p.substr(0, slash));
}

std::string dataDir() {
    // %LOCALAPPDATA% as the user's session sets it, else the known folder.
    // Tests name another one: wine sets that variable from its own prefix.
    std::string base = envVar("KESTRELVIEW_LOCALAPPDATA");
    if (base.empty()) base = envVar("LOCALAPPDATA");
    wchar_t* local = nullptr;
    if (base.empty() && SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)) && local)
        base = narrow(local);
    if (local) CoTaskMemFree(local);
    if (base.empty()) {
        wchar_t tmp[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
        base = n ? narrow(std::wstring(tmp, n)) : ".";
    }
    std::string dir = joinPath(base, "Kestrelview");
    SHCreateDirectoryExW(nullptr, widen(dir).c_str(), nullptr);
    return dir;
}

bool secureRandom(uint8_t* buf, size_t n) {
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, buf, ULONG(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool isTerminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

void showError(const std::string& text) {
    MessageBoxW(nullptr, widen(text).c_str(), L"Kestrelview", MB_ICONERROR | MB_OK);
}

std::string joinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (a.back() == '\\' || a.back() == '/') return a + b;
    return a + "\\" + b;
}

bool fileExists(const std::string& path) { return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool removeFile(const std::string& path) { return DeleteFileW(widen(path).c_str()) != 0; }

std::FILE* openLogFile(const std::string& path) { return _wfopen(widen(path).c_str(), L"ab"); }

bool writePrivateFile(const std::string& path, const std::string& data, std::string& err) {
    // Files under the user's local application data are the user's own.
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        err = "open " + path + ": " + lastError();
        return false;
    }
    DWORD written = 0;
    BOOL ok = data.empty() || WriteFile(h, data.data(), DWORD(data.size()), &written, nullptr);
    if (!ok || written != data.size()) err = "write " + path + ": " + lastError();
    CloseHandle(h);
    return err.empty();
}

bool renameOver(const std::string& from, const std::string& to, std::string& err) {
    if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        err = "rename " + from + " " + to + ": " + lastError();
        return false;
    }
    return true;
}

bool readFile(const std::string& path, std::string& out) {
    std::FILE* f = _wfopen(widen(path).c_str(), L"rb");
    if (!f) return false;
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok) out = std::move(data);
    return ok;
}

bool readSmallFile(const std::string& path, size_t maxBytes, std::string& out, std::string& err) {
    err.clear();
    const std::string tooLarge = path + " is larger than " + std::to_string(maxBytes) + " bytes";
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) err = path + ": " + lastError();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        err = path + " is not a regular file";
    else if ((uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow) > maxBytes)
        err = tooLarge;
    std::string data;
    char buf[65536];
    while (err.empty()) {
        DWORD n = 0;
        if (!ReadFile(h, buf, sizeof buf, &n, nullptr))
            err = path + ": " + lastError();
        else if (n == 0)
            break;
        else if (data.size() + n > maxBytes)
            err = tooLarge;
        else
            data.append(buf, n);
    }
    CloseHandle(h);
    if (!err.empty()) return false;
    out = std::move(data);
    return true;
}

std::string envVar(const char* name) {
    const std::wstring wname = widen(name);
    std::wstring buf(256, L'\0');
    for (;;) {
        SetLastError(0);
        DWORD n = GetEnvironmentVariableW(wname.c_str(), buf.data(), DWORD(buf.size()));
        if (n == 0) return "";
        if (n < buf.size()) return narrow(buf.substr(0, n));
        buf.assign(n, L'\0');  // n counts the terminating zero here
    }
}

std::vector<std::string> commandLineArgs(int argc, char** argv) {
    int n = 0;
    wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!w) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < n; ++i) args.push_back(narrow(w[i]));
    LocalFree(w);
    return args;
}

namespace {

bool usableHandle(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

UINT g_consoleCP = 0;

void restoreConsoleCP() {
    if (g_consoleCP) SetConsoleOutputCP(g_consoleCP);
}

}  // namespace

void attachParentConsole() {
    const bool out = usableHandle(STD_OUTPUT_HANDLE), err = usableHandle(STD_ERROR_HANDLE);
    if (out && err) return;  // redirected by the parent: keep its pipes and files
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!out && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IOLBF, 4096);
    if (!err && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
    // Our text is UTF-8; the console shows it as such while we run.
    g_consoleCP = GetConsoleOutputCP();
    if (g_consoleCP != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) std::atexit(restoreConsoleCP);
    else g_consoleCP = 0;
}

void armStopRequest() {}

void waitForStopRequest() {
    for (;;) ::Sleep(INFINITE);
}

// The process heap gives whole free regions back by itself.
void keepFreedMemorySmall() {}
void releaseFreeMemory() {}

}  // namespace kvhost
