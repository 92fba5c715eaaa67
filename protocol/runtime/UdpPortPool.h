#pragma once
// The configurable range of local UDP ports for the library's datagram sockets.
//
// Without a range every socket binds to a port of the system's choosing. With one
// (`setBase`, or "UdpPortBase" in the registry), sockets take the ports of [base, end) in
// turn, starting after the last one handed out, wrapping once to the base. Not thread-safe by
// itself: the library lock guards it.
#include <cstdint>

namespace zebplus::detail {

class UdpPortPool {
 public:
  // Sets [base, end); end 0 means 0xFFFF. Returns 0, or -1 (nothing changed) when a base is
  // set already.
  int setBase(std::uint16_t base, std::uint16_t end);
  bool configured() const { return base_ != 0; }

  // Binds `fd` to the next free port of the range; returns it, or 0 when every port failed.
  std::uint16_t bind(int fd, int family);

 private:
  std::uint16_t base_ = 0;
  std::uint16_t end_ = 0;
  std::uint16_t last_ = 0;
};

}  // namespace zebplus::detail
