#pragma once
// The classes a failed socket operation falls into, as the protocol runtime reacts to them.
//
// The runtime closes a connection for a lost link, reports a refusal as a failed connect,
// keeps the connection after a cancelled operation and only logs anything else. Free
// functions, callable from any thread.

namespace platform {

enum class SocketErrorClass {
  Closed,     // success with no data, reset, aborted, unreachable, timed out: the link is gone
  Refused,    // the peer refused the connection
  Cancelled,  // the operation was cancelled; the socket is still usable
  Other,      // anything else: log it and carry on
};

SocketErrorClass classifySocketError(int error);

}  // namespace platform
