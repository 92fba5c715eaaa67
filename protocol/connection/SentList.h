#pragma once
// The requests a connection has handed out and whose replies it waits for, in send order,
// with a count per sequence number so that the question asked for every new request ("does
// a sent packet of this command use this number?") is answered without walking the list in
// the usual case where no sent packet uses the number at all.
//
// Library-internal, owned by `Connection`; guarded by the library lock like its owner. The
// list holds pointers only: ownership of the packets stays with the connection.
#include <array>
#include <cstdint>
#include <deque>

namespace zebplus::detail {

struct ZebPacket;

class SentList {
 public:
  using const_iterator = std::deque<ZebPacket*>::const_iterator;

  void push_back(ZebPacket* packet);
  // Removes the packet at `at`; returns the position after it.
  const_iterator erase(const_iterator at);
  // Removes `packet` if listed; false when it was not.
  bool remove(ZebPacket* packet);

  // The first packet with this command word and sequence number, or end().
  const_iterator find(std::uint32_t command, int sequence) const;
  bool holds(std::uint32_t command, int sequence) const { return find(command, sequence) != end(); }

  const_iterator begin() const { return packets_.begin(); }
  const_iterator end() const { return packets_.end(); }
  std::size_t size() const { return packets_.size(); }
  bool empty() const { return packets_.empty(); }

 private:
  std::deque<ZebPacket*> packets_;
  std::array<std::uint32_t, 256> perSequence_{};  // listed packets by sequence number
};

}  // namespace zebplus::detail
