// Paths between std::filesystem and the UTF-8 text the program keeps. A
// plain std::string is read in the system's code page on Windows, which
// loses every name outside it.
#pragma once

#include <filesystem>
#include <string>

namespace kvhost {

inline std::filesystem::path utf8Path(const std::string& s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

inline std::string utf8Text(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace kvhost
