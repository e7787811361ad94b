/*
 * Accepts, polls and closes sockets through Winsock, whose errors come from WSAGetLastError rather
 * than errno and are reported by number. winsock2.h must precede windows.h, which can otherwise
 * bring in the older Winsock declarations that clash with it.
 */
#include <winsock2.h>
#include <windows.h>

#include "socket_native.h"

namespace kvhost {

AcceptOutcome acceptConnection(NativeSocket listener, NativeSocket& accepted, std::string& err) {
    SOCKET s = ::accept(SOCKET(listener), nullptr, nullptr);
    if (s != INVALID_SOCKET) {
        SetHandleInformation(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(s)), HANDLE_FLAG_INHERIT, 0);
        accepted = s;
        return AcceptOutcome::Accepted;
    }
    int e = WSAGetLastError();
    // A reset here means the peer gave up before being accepted, so the listener can carry on.
    if (e == WSAEWOULDBLOCK || e == WSAECONNRESET || e == WSAEINTR) return AcceptOutcome::NonePending;
    err = "error " + std::to_string(e);
    if (e == WSAEMFILE || e == WSAENOBUFS) return AcceptOutcome::OutOfResources;
    return AcceptOutcome::Failed;
}

void closeSocket(NativeSocket s) { ::closesocket(SOCKET(s)); }

int waitReadable(NativeSocket listener, int ms, std::string& err) {
    WSAPOLLFD p{};
    p.fd = SOCKET(listener);
    p.events = POLLRDNORM;
    int n = ::WSAPoll(&p, 1, ms);
    if (n == SOCKET_ERROR) {
        err = "poll: error " + std::to_string(WSAGetLastError());
        return -1;
    }
    // Any reported event counts as readable, error conditions included.
    return n > 0 ? 1 : 0;
}

void keepFromChildren(NativeSocket s) { SetHandleInformation(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(s)), HANDLE_FLAG_INHERIT, 0); }

// A fixed figure, with no descriptor limit consulted.
size_t connectionLimit() { return 128; }

}  // namespace kvhost
