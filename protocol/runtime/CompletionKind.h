#pragma once
// The kind codes of completions on the runtime's completion port: each armed operation
// carries one, and the worker routes its completion by it. Library-internal.
#include <cstdint>

namespace zebplus::detail {

enum CompletionKind : std::uint32_t {
  kTcpReceive = 0xDEAD0001,        // connection receive path
  kTcpSendOrConnect = 0xDEAD0002,  // connection send finished, or TCP connect finished
  kUdpReceive = 0xDEAD0003,        // datagram received (discovery, datagram-mode connections)
  kAccept = 0xDEAD0004,            // server listener
  kIcmpReceive = 0xDEAD0005,       // echo reply for the ICMP poke
  kStreaming = 0xDEAD0007,         // server-side streaming
};

}  // namespace zebplus::detail
