/*
 * Answers the same file questions through the wide-character Windows calls. Paths go in through
 * wide() and found names come back through utf8(), so callers handle UTF-8 only.
 */
#include <windows.h>

#include <cstdio>

#include "decoder/key_files.h"

namespace ddd::keyfiles {

namespace {

// Converts in two passes, the first only measuring. The explicit length means no terminator is
// counted; a failed measurement gives an empty string.
std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

// Length -1 makes the count include the terminator, so "abc" measures 4 and an empty name 1.
std::string utf8(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    s.pop_back();  // the terminating zero
    return s;
}

DWORD attributes(const std::string& path) { return GetFileAttributesW(wide(path.empty() ? "." : path).c_str()); }

}  // namespace

bool isFile(const std::string& path) {
    const DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isFolder(const std::string& path) {
    const DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool readWhole(const std::string& path, std::vector<uint8_t>& out) {
    std::FILE* f = _wfopen(wide(path).c_str(), L"rb");
    if (!f) return false;
    out.clear();
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::vector<std::string> fileNames(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(wide(join(folder.empty() ? "." : folder, "*")).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    // The first entry is already in found, so it is handled before asking for the next.
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        names.push_back(utf8(found.cFileName));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

}  // namespace ddd::keyfiles
