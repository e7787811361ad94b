// What the HTTP server does with its sockets below the library: accepting
// with the socket kept out of child processes from the first moment, and
// the number of connections the process's descriptor limit allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvhost {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;  // SOCKET
#else
using NativeSocket = int;
#endif

enum class AcceptOutcome { Accepted, NonePending, OutOfResources, Failed };

// Takes one waiting connection from a non-blocking listener. The new socket
// is never inherited by child processes.
AcceptOutcome acceptConnection(NativeSocket listener, NativeSocket& accepted, std::string& err);
void closeSocket(NativeSocket s);
// Waits up to ms for a connection at the listener: 1 when one waits, 0 when
// none came, -1 on failure (err says why).
int waitReadable(NativeSocket listener, int ms, std::string& err);
// Keeps an already open socket (the listener) out of child processes.
void keepFromChildren(NativeSocket s);
// How many connections may be open at once without running the process
// out of descriptors (each costs a few, and decodes need some too).
size_t connectionLimit();

}  // namespace kvhost
