#pragma once
// A group of IPv4 UDP sockets on one local port that receives as one socket (SO_REUSEPORT).
//
// An ordinary user's socket gets a receive buffer of at most net.core.rmem_max (212,992 bytes
// on a stock desktop, room for a few hundred datagrams). A burst of answers larger than that
// is dropped whenever the reader is off the processor for a millisecond or two. Each socket
// of a group is charged against a budget of its own, so a group of N holds N times the burst
// while the reader is away; the bytes on the wire do not change.
//
// How the kernel shares the traffic among the members:
// - a datagram addressed to this host alone (unicast) goes to exactly one member, chosen by
//   a small classic BPF program attached to the group from what tells senders apart: the
//   sender's IPv4 address, its link-layer address, and the datagram's own key. Devices fresh
//   from the factory all carry one default address, and a simulator (or a router) sends many
//   devices' answers from one link-layer address, so the addresses alone would put them all
//   on one member. The key (`Spread`): for a datagram that starts with a given magic, four
//   bytes at a given offset (the device's MAC in a binary scan answer); for any other, a
//   hash of its first 768 bytes (a description differs from device to device). So every
//   datagram of one content from one sender lands on the same member, in order; datagrams of
//   one sender with different content may land on different members, which a reader orders
//   by their receive time stamps;
// - a broadcast or multicast datagram is copied to every member (`copiedToEveryMember`
//   tells them apart). A reader keeps the first copy it reads, from whichever member, and
//   leaves the others out, so it sees each datagram once even when some members had no room
//   for it. Copies that members dropped for want of room count in their drop counters; a
//   reader that saw the datagram on another member knows they are no loss.
//
// Other programs: the first member is the caller's socket, bound without SO_REUSEPORT before
// the group is formed, so a group never joins sockets of a program already on that port, and
// a program that binds later without SO_REUSEPORT (as this library does) is refused and takes
// another port. While the group exists the kernel lets further sockets with SO_REUSEPORT join
// it only from processes of the same effective user id; another user's program never can.
//
// Not thread-safe; the member list does not change between `form` and `close`.
//
//   platform::SocketGroup group;
//   group.form(fd, 64 << 20, 212992);   // fd: bound, asked for 212992 bytes already
//   ... send from group.first(); read every member (platform::BatchReceiver)
//   group.close();
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// How a SocketGroup tells datagrams with a key of their own (see below).
struct SocketGroupSpread {
  std::uint32_t magic = 0;  // the first four bytes, big-endian; 0: no magic
  unsigned minLength = 0;   // shorter datagrams do not count as starting with it
  unsigned keyOffset = 0;   // where its four key bytes are
};

class SocketGroup {
 public:
  static constexpr int kMaxMembers = 16;

  SocketGroup() = default;
  ~SocketGroup();
  SocketGroup(const SocketGroup&) = delete;
  SocketGroup& operator=(const SocketGroup&) = delete;

  // Takes ownership of `first`, a bound IPv4 UDP socket whose receive buffer was asked for
  // `askPerMember` bytes, and adds members on its port, each asking for the same, until the
  // room they were granted together reaches `wantedRoom` bytes or the group has kMaxMembers.
  // A member that cannot be made is left out; the group always holds `first`. Returns the
  // number of members.
  // `spread`: the key of datagrams that start with its magic (see above); none: content only.
  using Spread = SocketGroupSpread;
  int form(int first, std::size_t wantedRoom, int askPerMember, Spread spread = {});
  // Closes every member; the group is empty afterwards.
  void close();
  void swap(SocketGroup& other) noexcept { members_.swap(other.members_); }

  bool empty() const { return members_.empty(); }
  int first() const { return members_.empty() ? -1 : members_.front(); }
  // The first member comes first.
  const std::vector<int>& members() const { return members_; }

  // Whether a datagram was a broadcast or multicast one, which every member gets a copy of,
  // given the packet information the kernel attached to it (IP_PKTINFO, enabled on every
  // member by `form`; null when missing, read as a datagram to this host alone).
  static bool copiedToEveryMember(const in_pktinfo* info);

 private:
  std::vector<int> members_;
};

}  // namespace platform
