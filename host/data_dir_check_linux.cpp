/*
 * Judges the folder by a single lstat, which describes a symbolic link itself and not its target,
 * so the link test can work. Owner and mode are looked at only for a real folder: 0755 passes,
 * 0775 is Unsafe.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "data_dir_check.h"

namespace kvhost {

DataDirCheck checkDataDir(const std::string& dir) {
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) return {DataDirState::Missing, dir + ": " + std::strerror(errno)};
    if (S_ISLNK(st.st_mode)) return {DataDirState::Unsafe, dir + " is a symbolic link"};
    if (!S_ISDIR(st.st_mode)) return {DataDirState::Missing, dir + " is not a folder"};
    if (st.st_uid != ::geteuid())
        return {DataDirState::Unsafe,
                dir + " belongs to user " + std::to_string(st.st_uid) + ", not to " + std::to_string(::geteuid())};
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return {DataDirState::Unsafe, dir + " can be written by other users"};
    return {};
}

}  // namespace kvhost
