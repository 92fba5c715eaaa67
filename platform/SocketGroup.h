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
//   the sender's IPv4 address (a small classic BPF program attached to the group): all
//   datagrams of one sender land on the same member and keep their order;
// - a broadcast or multicast datagram is copied to every member. A reader keeps what the
//   first member receives and, from the other members, only what `keeps` accepts (datagrams
//   addressed to this host alone), so it sees each datagram once. Copies that the other
//   members drop for want of room still count in their drop counters.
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
#include <vector>

namespace platform {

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
  int form(int first, std::size_t wantedRoom, int askPerMember);
  // Closes every member; the group is empty afterwards.
  void close();
  void swap(SocketGroup& other) noexcept { members_.swap(other.members_); }

  bool empty() const { return members_.empty(); }
  int first() const { return members_.empty() ? -1 : members_.front(); }
  // The first member comes first.
  const std::vector<int>& members() const { return members_; }

  // Whether a reader keeps a datagram that member `index` received, given the packet
  // information the kernel attached to it (IP_PKTINFO, enabled on every member by `form`;
  // null when missing).
  static bool keeps(std::size_t index, const in_pktinfo* info);

 private:
  std::vector<int> members_;
};

}  // namespace platform
