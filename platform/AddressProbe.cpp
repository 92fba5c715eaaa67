#include "platform/AddressProbe.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <thread>
#include <unordered_map>

#include "platform/BroadcastSend.h"
#include "platform/Clock.h"
#include "platform/LinkSend.h"
#include "platform/NetlinkDump.h"

namespace platform::probe {
namespace {

constexpr std::uint16_t kDiscardPort = 9;
constexpr int kPollMs = 20;
// A prompt that left no entry in the table after this long found no room (or was dropped).
constexpr std::uint64_t kUnseenMs = 300;
constexpr int kMaxPrompts = 40;
constexpr long kTrickle = 4;
// Entries of the neighbour table left to everything else on this machine.
constexpr long kTableMargin = 32;
constexpr int kMaxSockets = 64;
// Fresh prompts after the kernel re-checked a known entry by unicast only and dropped it.
constexpr int kMaxReasks = 3;
// The kernel's timers run late on a loaded machine: an entry still being re-checked (DELAY,
// PROBE) when its nominal time is up gets this much longer before it counts as held.
constexpr std::uint64_t kLateCheckMs = 4000;

long readNumber(const std::string& path, long fallback) {
  std::ifstream in(path);
  long value = 0;
  return in >> value ? value : fallback;
}

// Free entries of the kernel's ARP table: its hard limit less the entries of every namespace.
// -1 when the kernel does not tell.
long tableRoom() {
  std::ifstream in("/proc/net/stat/arp_cache");
  std::string header;
  std::string entries;
  if (!std::getline(in, header) || !(in >> entries)) return -1;
  const long used = std::strtol(entries.c_str(), nullptr, 16);
  const long limit = readNumber("/proc/sys/net/ipv4/neigh/default/gc_thresh3", 1024);
  return std::max(0L, limit - used - kTableMargin);
}

struct Waits {
  int answer = 0;  // an address being resolved afresh
  int known = 0;   // an address the table already knew, until the kernel confirms or drops it
};

Waits waitsFor(const Link& link, const Options& options) {
  const std::string dir = "/proc/sys/net/ipv4/neigh/" + link.name + "/";
  const long retrans = std::clamp(readNumber(dir + "retrans_time_ms", 1000), 100L, 10000L);
  Waits w;
  w.answer = options.answerWaitMs > 0 ? options.answerWaitMs : static_cast<int>(retrans) + 250;
  // A stale entry is probed by the kernel only after its first-probe delay, by unicast.
  const long delay = std::clamp(readNumber(dir + "delay_first_probe_time", 5), 0L, 10L) * 1000;
  const long unicast = std::clamp(readNumber(dir + "ucast_solicit", 3), 1L, 10L) * retrans;
  w.known = std::max(w.answer, static_cast<int>(delay + unicast + 500));
  return w;
}

struct Neighbour {
  unsigned ifindex = 0;
  std::uint32_t address = 0;  // host order
  std::uint16_t state = 0;
  bool hasMac = false;
  std::array<std::uint8_t, 6> mac{};
};

// Reads the IPv4 neighbour table over rtnetlink (a dump any user may ask for).
class NeighbourTable {
 public:
  NeighbourTable() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
    if (fd_ < 0) error_ = std::strerror(errno);
  }
  ~NeighbourTable() {
    if (fd_ >= 0) ::close(fd_);
  }
  NeighbourTable(const NeighbourTable&) = delete;
  NeighbourTable& operator=(const NeighbourTable&) = delete;

  const std::string& error() const { return error_; }

  bool dump(std::vector<Neighbour>& out) {
    out.clear();
    if (fd_ < 0) return false;
    ndmsg body{};
    body.ndm_family = AF_INET;
    if (const int error = sendNetlinkDump(fd_, RTM_GETNEIGH, ++seq_, body); error != 0)
      return fail(error);
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), MSG_TRUNC);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(errno);
      }
      if (static_cast<std::size_t>(n) > buffer_.size()) return fail(EMSGSIZE);
      int left = static_cast<int>(n);
      for (auto* h = reinterpret_cast<nlmsghdr*>(buffer_.data()); NLMSG_OK(h, left);
           h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_seq != seq_) continue;
        if (h->nlmsg_type == NLMSG_DONE) return true;
        if (h->nlmsg_type == NLMSG_ERROR) {
          const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
          return fail(e->error ? -e->error : EIO);
        }
        if (h->nlmsg_type == RTM_NEWNEIGH) read(h, out);
      }
    }
  }

 private:
  static void read(const nlmsghdr* h, std::vector<Neighbour>& out) {
    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) return;
    const auto* body = static_cast<const ndmsg*>(NLMSG_DATA(h));
    if (body->ndm_family != AF_INET) return;
    Neighbour n;
    n.ifindex = static_cast<unsigned>(body->ndm_ifindex);
    n.state = body->ndm_state;
    bool hasAddress = false;
    int length = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
    for (auto* a = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(body) +
                                                   NLMSG_ALIGN(sizeof(ndmsg)));
         RTA_OK(a, length); a = RTA_NEXT(a, length)) {
      const std::size_t size = RTA_PAYLOAD(a);
      if (a->rta_type == NDA_DST && size == 4) {
        std::uint32_t net = 0;
        std::memcpy(&net, RTA_DATA(a), 4);
        n.address = ntohl(net);
        hasAddress = true;
      } else if (a->rta_type == NDA_LLADDR && size == 6) {
        std::memcpy(n.mac.data(), RTA_DATA(a), 6);
        n.hasMac = n.mac != std::array<std::uint8_t, 6>{};
      }
    }
    if (hasAddress) out.push_back(n);
  }

  bool fail(int error) {
    error_ = std::strerror(error);
    return false;
  }

  int fd_;
  std::uint32_t seq_ = 0;
  std::string error_;
  std::vector<char> buffer_ = std::vector<char>(64 * 1024);
};

// Sends the prompts. A datagram to an address still being resolved waits in the kernel's
// queue and is charged to its socket's send buffer, so a full socket is followed by another.
class Prompter {
 public:
  ~Prompter() {
    for (int fd : sockets_) ::close(fd);
  }

  // 0, or the errno of a send that no socket can make.
  int send(const Link& link, std::uint32_t address) {
    for (;;) {
      if (sockets_.empty() && !open()) return error_;
      const int rc = sendOn(sockets_.back(), link, address);
      if (rc == 0) return 0;
      if (rc != EAGAIN && rc != EWOULDBLOCK && rc != ENOBUFS) return rc;
      if (!open()) return rc;
    }
  }

 private:
  bool open() {
    if (sockets_.size() >= kMaxSockets) return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error_ = errno;
      return false;
    }
    sockets_.push_back(fd);
    return true;
  }

  static int sendOn(int fd, const Link& link, std::uint32_t address) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kDiscardPort);
    to.sin_addr.s_addr = htonl(address);
    return sendFromLink(fd, to, link.index, htonl(link.address), nullptr, 0);
  }

  std::vector<int> sockets_;
  int error_ = EMFILE;
};

// Confirmed lately by an answer (or configured by hand).
bool confirmed(std::uint16_t state) { return (state & (NUD_REACHABLE | NUD_PERMANENT)) != 0; }
// Known once, not confirmed lately: the host may have gone (a device that moved away).
bool unconfirmed(std::uint16_t state) { return (state & (NUD_STALE | NUD_DELAY | NUD_PROBE)) != 0; }

}  // namespace

std::vector<Link> links() {
  std::vector<Link> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  std::map<std::string, std::array<std::uint8_t, 6>> macs;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
    if (ll->sll_halen != 6) continue;
    std::array<std::uint8_t, 6> mac{};
    std::memcpy(mac.data(), ll->sll_addr, 6);
    macs[i->ifa_name] = mac;
  }
  const std::string only = broadcast::restrictedLink();
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || i->ifa_netmask == nullptr)
      continue;
    const unsigned flags = i->ifa_flags;
    if ((flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0 || (flags & IFF_LOOPBACK) != 0 ||
        (flags & IFF_NOARP) != 0)
      continue;
    if (!only.empty() && only != i->ifa_name) continue;
    Link link;
    link.name = i->ifa_name;
    link.index = ::if_nametoindex(i->ifa_name);
    link.address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    link.mask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
    if (const auto m = macs.find(link.name); m != macs.end()) link.mac = m->second;
    if (link.index != 0 && link.address != 0) out.push_back(link);
  }
  ::freeifaddrs(list);
  return out;
}

const Link* linkFor(const std::vector<Link>& links, std::uint32_t address) {
  const Link* best = nullptr;
  for (const Link& link : links) {
    if ((address & link.mask) != (link.address & link.mask)) continue;
    if (best == nullptr || link.mask > best->mask) best = &link;
  }
  return best;
}

namespace {

bool reserved(const Link& link, std::uint32_t a) {
  const std::uint32_t network = link.address & link.mask;
  return link.mask < 0xFFFFFFFEu && (a == network || a == (network | ~link.mask));
}

const Link* ownLink(const std::vector<Link>& links, std::uint32_t a) {
  const auto own =
      std::find_if(links.begin(), links.end(), [a](const Link& l) { return l.address == a; });
  return own == links.end() ? nullptr : &*own;
}

}  // namespace

std::unordered_map<std::uint32_t, std::array<std::uint8_t, 6>> knownMacs(
    const std::vector<std::uint32_t>& addresses) {
  std::unordered_map<std::uint32_t, std::array<std::uint8_t, 6>> out;
  if (addresses.empty()) return out;
  const std::unordered_set<std::uint32_t> wanted(addresses.begin(), addresses.end());
  NeighbourTable table;
  std::vector<Neighbour> entries;
  if (!table.dump(entries)) return out;
  for (const Neighbour& n : entries)
    if (n.hasMac && (confirmed(n.state) || unconfirmed(n.state)) && wanted.count(n.address))
      out[n.address] = n.mac;
  return out;
}

bool needsTheWire(const std::vector<std::uint32_t>& addresses) {
  const std::vector<Link> all = links();
  return std::any_of(addresses.begin(), addresses.end(), [&](std::uint32_t a) {
    const Link* link = linkFor(all, a);
    return link != nullptr && !reserved(*link, a) && ownLink(all, a) == nullptr;
  });
}

std::vector<Answer> probe(const std::vector<std::uint32_t>& addresses, const Options& options) {
  return probeOn(links(), addresses, options);
}

std::vector<Answer> probeOn(const std::vector<Link>& links,
                            const std::vector<std::uint32_t>& addresses, const Options& options) {
  // One question per distinct address; the answers are copied out in the order given.
  std::vector<Answer> unique;
  std::unordered_map<std::uint32_t, std::size_t> indexOf;
  for (std::uint32_t a : addresses) {
    if (!indexOf.emplace(a, unique.size()).second) continue;
    Answer answer;
    answer.address = a;
    unique.push_back(answer);
  }

  struct Pending {
    std::size_t answer;
    const Link* link;
    std::uint64_t sentAt = 0;
    int prompts = 0;
    bool present = false;   // the table holds an entry for the address
    bool fresh = false;     // resolved afresh for our prompt (seen incomplete): asked by broadcast
    bool known = false;     // the entry was there before, unconfirmed
    bool checking = false;  // the kernel is re-checking it right now (DELAY or PROBE)
    int reasks = 0;         // prompts sent again because the kernel had asked by unicast only
  };
  std::deque<Pending> queue;
  std::size_t decided = 0;
  auto decide = [&](std::size_t i, Verdict verdict, std::string reason = {}) {
    unique[i].verdict = verdict;
    unique[i].reason = std::move(reason);
    ++decided;
  };

  for (std::size_t i = 0; i < unique.size(); ++i) {
    Answer& answer = unique[i];
    const std::uint32_t a = answer.address;
    if (links.empty()) {
      answer.noLink = true;
      decide(i, Verdict::CannotProbe, "no network link is up");
      continue;
    }
    const Link* link = linkFor(links, a);
    if (link == nullptr) {
      decide(i, Verdict::CannotProbe, "it lies in the subnet of no network link of this PC");
      continue;
    }
    answer.link = link->name;
    if (reserved(*link, a)) {
      const bool network = a == (link->address & link->mask);
      decide(i, Verdict::CannotProbe,
             std::string(network ? "the network" : "the broadcast") + " address of " + link->name +
                 "'s subnet");
      continue;
    }
    if (const Link* own = ownLink(links, a)) {
      answer.mac = own->mac;
      answer.link = own->name;
      decide(i, Verdict::InUse);
      continue;
    }
    queue.push_back(Pending{i, link});
  }

  NeighbourTable table;
  Prompter prompter;
  std::vector<Pending> inFlight;
  std::unordered_map<std::uint32_t, std::size_t> flightOf;  // address -> inFlight index
  std::vector<Neighbour> neighbours;
  std::map<unsigned, Waits> waitOf;  // interface index -> waits
  const std::size_t parallel = std::max<std::size_t>(1, options.parallel);
  std::size_t reported = static_cast<std::size_t>(-1);

  while (decided < unique.size()) {
    if (options.cancelled && options.cancelled()) {
      for (const Pending& p : inFlight)
        decide(p.answer, Verdict::CannotProbe, "the check was cancelled");
      for (const Pending& p : queue)
        decide(p.answer, Verdict::CannotProbe, "the check was cancelled");
      break;
    }
    const std::uint64_t now = clock::systemMs();
    // Prompt as many as the table has room for.
    long room = tableRoom();
    if (room < 0) room = 256;
    // A full table keeps the entries the kernel gave up on until an allocation makes it
    // collect them: a few prompts go out regardless (the ones that find no room are asked
    // again), and the collection makes room for the next batch.
    if (room == 0) room = kTrickle;
    while (!queue.empty() && inFlight.size() < parallel && room > 0) {
      Pending p = queue.front();
      queue.pop_front();
      const std::uint32_t address = unique[p.answer].address;
      if (const int rc = prompter.send(*p.link, address); rc != 0) {
        decide(p.answer, Verdict::CannotProbe,
               std::string("the check could not be sent: ") + std::strerror(rc));
        continue;
      }
      p.sentAt = now;
      p.present = p.fresh = p.known = p.checking = false;
      ++p.prompts;
      if (!waitOf.contains(p.link->index)) waitOf[p.link->index] = waitsFor(*p.link, options);
      flightOf[address] = inFlight.size();
      inFlight.push_back(p);
      --room;
    }
    if (inFlight.empty()) {
      if (queue.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));  // no room: wait for some
      continue;
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    if (!table.dump(neighbours)) {
      for (const Pending& p : inFlight)
        decide(p.answer, Verdict::CannotProbe,
               "the neighbour table cannot be read: " + table.error());
      for (const Pending& p : queue)
        decide(p.answer, Verdict::CannotProbe,
               "the neighbour table cannot be read: " + table.error());
      break;
    }
    std::vector<char> done(inFlight.size(), 0);
    for (const Neighbour& n : neighbours) {
      const auto f = flightOf.find(n.address);
      if (f == flightOf.end()) continue;
      Pending& p = inFlight[f->second];
      if (done[f->second] || n.ifindex != p.link->index) continue;
      if (n.hasMac && (confirmed(n.state) || (unconfirmed(n.state) && p.fresh))) {
        // Answered lately, or a host spoke up for it while we asked.
        unique[p.answer].mac = n.mac;
        decide(p.answer, Verdict::InUse);
        done[f->second] = 1;
      } else if (n.hasMac && unconfirmed(n.state)) {
        // Known from before: wait for the kernel's own unicast check to confirm or drop it.
        p.present = p.known = true;
        p.checking = (n.state & (NUD_DELAY | NUD_PROBE)) != 0;
        unique[p.answer].mac = n.mac;
      } else if ((n.state & NUD_FAILED) != 0) {
        unique[p.answer].mac = {};
        if (p.fresh) {
          // The kernel asked every host by broadcast, as often as it asks, and gave up.
          decide(p.answer, Verdict::Free);
          done[f->second] = 1;
        } else {
          // It only re-checked an entry it knew, by unicast to the MAC it had: a host that
          // took the address since (a replaced device, a new DHCP lease) never heard. From
          // FAILED the next prompt starts a fresh resolution, which asks by broadcast.
          done[f->second] = 2;
        }
      } else if ((n.state & NUD_INCOMPLETE) != 0) {
        p.present = p.fresh = true;
      }
    }
    const std::uint64_t later = clock::systemMs();
    std::vector<Pending> still;
    still.reserve(inFlight.size());
    for (std::size_t k = 0; k < inFlight.size(); ++k) {
      Pending& p = inFlight[k];
      if (done[k] == 2) {
        if (++p.reasks > kMaxReasks)
          decide(p.answer, Verdict::CannotProbe, "the kernel never asked for it by broadcast");
        else queue.push_front(p);
        continue;
      }
      if (done[k]) continue;
      const std::uint64_t age = later - p.sentAt;
      const Waits& w = waitOf[p.link->index];
      const std::uint64_t knownWait =
          static_cast<std::uint64_t>(w.known) + (p.checking ? kLateCheckMs : 0);
      if (p.known && age >= knownWait) {
        decide(p.answer,
               Verdict::InUse);  // neither confirmed nor dropped: assume the host is there
      } else if (p.present && !p.known && age >= static_cast<std::uint64_t>(w.answer)) {
        decide(p.answer, Verdict::Free);
      } else if (!p.present && age >= kUnseenMs) {
        // No entry: the table had no room for it after all. Ask again later.
        if (p.prompts >= kMaxPrompts)
          decide(p.answer, Verdict::CannotProbe, "the kernel's neighbour table has no room");
        else queue.push_back(p);
      } else {
        still.push_back(p);
      }
    }
    inFlight.swap(still);
    flightOf.clear();
    for (std::size_t k = 0; k < inFlight.size(); ++k)
      flightOf[unique[inFlight[k].answer].address] = k;
    if (options.progress && decided != reported) {
      reported = decided;
      options.progress(decided, unique.size());
    }
  }
  if (options.progress && decided != reported) options.progress(decided, unique.size());

  std::vector<Answer> out;
  out.reserve(addresses.size());
  for (std::uint32_t a : addresses) out.push_back(unique[indexOf[a]]);
  return out;
}

}  // namespace platform::probe
