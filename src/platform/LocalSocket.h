#pragma once

#include <string>

namespace horavex::platform {

// A Unix stream socket at a path, for a process of the same user to reach the recorder.
// Listens at `path` (an old socket file left there is replaced: the caller holds the instance
// lock, so no live process listens on it). Returns the descriptor (close-on-exec,
// non-blocking), or -1 with `error` set.
int ListenLocal(const std::string& path, std::string& error);
// A connection waiting on a listening socket, from a process of this user only; -1 when none
// (or from another user: closed at once).
int AcceptLocal(int listening);
// Connects to the socket at `path`; -1 when nothing listens there. Close-on-exec.
int ConnectLocal(const std::string& path);
// Removes the socket file.
void RemoveLocal(const std::string& path);

// Closes a descriptor.
void CloseDescriptor(int fd);

// This process's id.
int CurrentProcessId();

} // namespace horavex::platform
