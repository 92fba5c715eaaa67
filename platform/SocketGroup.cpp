#include "platform/SocketGroup.h"

#include <errno.h>
#include <linux/filter.h>
#include <sys/socket.h>

#include <algorithm>

#include "platform/Socket.h"

namespace platform {
namespace {

// The room the kernel granted a socket (the accounting limit, twice what was asked).
std::size_t grantedRoom(int fd) {
  int bytes = 0;
  socklen_t length = sizeof bytes;
  if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, &length) != 0 || bytes <= 0) return 0;
  return static_cast<std::size_t>(bytes);
}

bool setOption(int fd, int level, int name) {
  int one = 1;
  return setsockopt(fd, level, name, &one, sizeof one) == 0;
}

int openMember(int port, int askPerMember) {
  int fd = socket::open(AF_INET, SOCK_DGRAM);
  if (fd < 0) return -1;
  if (!setOption(fd, SOL_SOCKET, SO_REUSEPORT) || !setOption(fd, IPPROTO_IP, IP_PKTINFO) ||
      socket::bindAny(fd, AF_INET, static_cast<std::uint16_t>(port)) != 0) {
    socket::close(fd);
    return -1;
  }
  socket::setReceiveBuffer(fd, askPerMember);
  return fd;
}

// Chooses the member by the sender's address, mixed so that consecutive addresses spread;
// the kernel's own choice would hash the sender's port as well and could part the answers
// of one device sent from two ports.
bool spreadBySender(int fd, unsigned members) {
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<__u32>(SKF_NET_OFF + 12)),  // IPv4 source
      BPF_STMT(BPF_ALU | BPF_MUL | BPF_K, 0x9E3779B1u),
      BPF_STMT(BPF_ALU | BPF_RSH | BPF_K, 16),
      BPF_STMT(BPF_ALU | BPF_MOD | BPF_K, members),
      BPF_STMT(BPF_RET | BPF_A, 0),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  return setsockopt(fd, SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &program, sizeof program) == 0;
}

}  // namespace

SocketGroup::~SocketGroup() { close(); }

int SocketGroup::form(int first, std::size_t wantedRoom, int askPerMember) {
  close();
  if (first < 0) return 0;
  members_.push_back(first);
  setOption(first, IPPROTO_IP, IP_PKTINFO);
  const int port = socket::localPort(first);
  const std::size_t room = grantedRoom(first);
  if (port <= 0 || room == 0 || room >= wantedRoom) return 1;
  const std::size_t wanted = std::min<std::size_t>((wantedRoom + room - 1) / room, kMaxMembers);
  // Set only now, after the bind: the first member claimed the port alone.
  if (!setOption(first, SOL_SOCKET, SO_REUSEPORT)) return 1;
  while (members_.size() < wanted) {
    int fd = openMember(port, askPerMember);
    if (fd < 0) break;
    members_.push_back(fd);
  }
  if (members_.size() > 1) spreadBySender(members_.back(), static_cast<unsigned>(members_.size()));
  return static_cast<int>(members_.size());
}

void SocketGroup::close() {
  for (int fd : members_) socket::close(fd);
  members_.clear();
}

bool SocketGroup::keeps(std::size_t index, const in_pktinfo* info) {
  if (index == 0) return true;
  // The kernel names the destination itself as the specific destination only for a datagram
  // to a local address; for a broadcast or multicast one it names an address of the link.
  return info && info->ipi_addr.s_addr == info->ipi_spec_dst.s_addr;
}

}  // namespace platform
