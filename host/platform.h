// What the host needs from the operating system. Each function has one
// implementation per platform, in the files suffixed _linux and _windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kvhost {

// Folder of the running executable; "." when it cannot be determined.
std::string appDir();
// The user's cache folder (else the temporary folder) joined with
// "Kestrelview"; created with owner-only permissions on every call.
std::string dataDir();
// Fills buf from the OS's cryptographically secure random source.
bool secureRandom(uint8_t* buf, size_t n);
// A modal error message (standard error where there is no dialog).
void showError(const std::string& text);
// Path join with the platform's separator.
std::string joinPath(const std::string& a, const std::string& b);
bool fileExists(const std::string& path);
// Deletes a file; false when it could not (it may not exist).
bool removeFile(const std::string& path);
// Opens path for appending with owner-only permissions, without following
// a link in its place; returns a FILE*.
std::FILE* openLogFile(const std::string& path);
// Writes data to path (owner read/write only), replacing any content, and
// flushes it to disk; a link in its place is not followed.
bool writePrivateFile(const std::string& path, const std::string& data, std::string& err);
// Renames from over to.
bool renameOver(const std::string& from, const std::string& to, std::string& err);
bool readFile(const std::string& path, std::string& out);
// Reads path whole when it is a regular file of at most maxBytes; a link in
// its place is not followed and a pipe or device is not waited on. False
// otherwise, with err saying why (empty when there is no such file).
bool readSmallFile(const std::string& path, size_t maxBytes, std::string& out, std::string& err);
// Whether the stream is a terminal (a console window on Windows).
bool isTerminal(std::FILE* stream);
// The value of an environment variable in UTF-8; empty when it is not set.
std::string envVar(const char* name);
// The program's arguments after its name, in UTF-8.
std::vector<std::string> commandLineArgs(int argc, char** argv);
// A windowed program started from a console writes its standard output and
// error there (streams the parent redirected stay as they are).
void attachParentConsole();
// From here on a request to stop (SIGTERM or SIGINT, as at a logout or
// Ctrl+C) is kept for waitForStopRequest instead of ending the process: call
// it before anyone can learn the address and ask for a stop.
void armStopRequest();
// Returns once the process is asked to stop (armStopRequest first); on
// Windows it never returns (the process is ended).
void waitForStopRequest();
// Sets the allocator so that what a burst of large downloads freed goes back
// to the system instead of staying with the threads that decoded them.
void keepFreedMemorySmall();
// Hands memory the process has freed back to the system (after a large
// download, whose pieces were freed by another thread than the next one's).
void releaseFreeMemory();

}  // namespace kvhost
