#include "platform/SocketGroup.h"

#include <errno.h>
#include <linux/filter.h>
#include <sys/socket.h>

#include <algorithm>
#include <vector>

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
      !setOption(fd, SOL_SOCKET, SO_TIMESTAMPNS) ||
      socket::bindAny(fd, AF_INET, static_cast<std::uint16_t>(port)) != 0) {
    socket::close(fd);
    return -1;
  }
  socket::setReceiveBuffer(fd, askPerMember);
  return fd;
}

// Content words mixed into the choice of a datagram without the magic: enough of a device
// description to reach the fields that differ between devices (name, serial, MAC).
constexpr unsigned kContentEnd = 768;
constexpr unsigned kContentStep = 4;
constexpr std::uint32_t kMix = 0x9E3779B1u;

// Chooses the member by sender and content (see the header). The kernel's own choice would
// hash the sender's port as well and knows nothing of the content. The program runs with
// the UDP payload at offset 0 and its length as the packet length; a load outside the packet
// would end it with member 0, so every content load is guarded by the length.
bool spreadBySender(int fd, unsigned members, const SocketGroup::Spread& spread) {
  std::vector<sock_filter> code;
  auto add = [&](sock_filter f) { code.push_back(f); };
  auto mixIntoX = [&] {  // X = (X ^ A) * kMix
    add(BPF_STMT(BPF_ALU | BPF_XOR | BPF_X, 0));
    add(BPF_STMT(BPF_ALU | BPF_MUL | BPF_K, kMix));
    add(BPF_STMT(BPF_MISC | BPF_TAX, 0));
  };
  // Unconditional jumps reach any distance (conditional ones only 255 instructions); they
  // are patched once their targets are known.
  std::vector<std::size_t> toContent, toEnd;
  auto jumpUnlessLength = [&](unsigned length, std::vector<std::size_t>& target) {
    add(BPF_STMT(BPF_LD | BPF_W | BPF_LEN, 0));
    add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, length, 1, 0));
    target.push_back(code.size());
    add(BPF_STMT(BPF_JMP | BPF_JA, 0));
  };
  auto patch = [&](const std::vector<std::size_t>& jumps) {
    for (std::size_t j : jumps) code[j].k = static_cast<__u32>(code.size() - j - 1);
  };

  add(BPF_STMT(BPF_LD | BPF_IMM, 0));
  add(BPF_STMT(BPF_MISC | BPF_TAX, 0));
  add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<__u32>(SKF_NET_OFF + 12)));  // IPv4 source
  mixIntoX();
  add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
               static_cast<__u32>(SKF_LL_OFF + 8)));  // source MAC, last 4
  mixIntoX();
  if (spread.magic != 0) {
    jumpUnlessLength(std::max(spread.minLength, spread.keyOffset + 4), toContent);
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 0));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, spread.magic, 0, 5));  // else over the key's 5
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, spread.keyOffset));
    mixIntoX();
    toEnd.push_back(code.size());
    add(BPF_STMT(BPF_JMP | BPF_JA, 0));
  }
  patch(toContent);
  for (unsigned at = 0; at + 4 <= kContentEnd; at += kContentStep) {
    jumpUnlessLength(at + 4, toEnd);
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at));
    mixIntoX();
  }
  patch(toEnd);
  add(BPF_STMT(BPF_MISC | BPF_TXA, 0));
  add(BPF_STMT(BPF_ALU | BPF_RSH | BPF_K, 16));
  add(BPF_STMT(BPF_ALU | BPF_MOD | BPF_K, members));
  add(BPF_STMT(BPF_RET | BPF_A, 0));
  if (code.size() > BPF_MAXINSNS) return false;
  sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
  return setsockopt(fd, SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &program, sizeof program) == 0;
}

}  // namespace

SocketGroup::~SocketGroup() { close(); }

int SocketGroup::form(int first, std::size_t wantedRoom, int askPerMember, Spread spread) {
  close();
  if (first < 0) return 0;
  members_.push_back(first);
  setOption(first, IPPROTO_IP, IP_PKTINFO);
  // Receive time stamps from the start: a reader orders the members' datagrams by them, and
  // a datagram queued before they were asked for would carry the time it is read instead.
  setOption(first, SOL_SOCKET, SO_TIMESTAMPNS);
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
  if (members_.size() > 1)
    spreadBySender(members_.back(), static_cast<unsigned>(members_.size()), spread);
  return static_cast<int>(members_.size());
}

void SocketGroup::close() {
  for (int fd : members_) socket::close(fd);
  members_.clear();
}

bool SocketGroup::copiedToEveryMember(const in_pktinfo* info) {
  // The kernel names the destination itself as the specific destination only for a datagram
  // to a local address; for a broadcast or multicast one it names an address of the link.
  return info && info->ipi_addr.s_addr != info->ipi_spec_dst.s_addr;
}

}  // namespace platform
