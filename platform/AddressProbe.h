#pragma once
// Asks the link whether any host answers for an IPv4 address, and which hardware address
// answered: the check before an address is handed to a device.
//
// It works for an ordinary user. For each address a small datagram (UDP, discard port 9) is
// sent from the link's own address; the kernel then resolves the address by ARP as for any
// traffic, and the neighbour table, read over rtnetlink, tells the outcome: an entry the
// prompt resolved (or one confirmed lately: reachable, permanent) means a host answers; an
// address whose requests stay unanswered for the link's retransmit time plus a margin (two
// ARP requests out) is free. An address counts as free only after the kernel asked every
// host by broadcast: an entry that was only known from before (stale: a device that has
// since moved away leaves one) is not taken at its word, and the kernel re-checks it by
// unicast to the MAC it knew only, after its first-probe delay (about 8 s). When that check
// fails the address is prompted once more: from a failed entry the kernel resolves afresh,
// by broadcast, and that resolution decides (only such addresses take the extra seconds).
// An entry neither confirmed nor dropped in time counts as in use. No raw socket, no
// capability.
//
// An address is probed on the link whose subnet holds it (the longest prefix wins), so with a
// Wi-Fi uplink beside the device switch the device link is asked. An address in no link's
// subnet, the network or broadcast address of a subnet, or any address when no link is up,
// cannot be probed: the answer says so and never claims the address is free. The PC's own
// addresses are in use by the PC.
//
// Many addresses are prompted at once, bounded by the kernel's neighbour table: it is shared
// by every network namespace and refuses new entries beyond its hard limit, so only the room
// left (less a margin for other traffic) is used, and a prompt that left no entry is sent
// again later. Blocking; call it off the GUI thread. Thread-safe (no shared state).
//
//   auto answers = platform::probe::probe({0x0A4D0015});   // 10.77.0.21
//   if (answers[0].verdict == platform::probe::Verdict::InUse) ... answers[0].mac ...
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::probe {

enum class Verdict {
  Free,         // asked on its link; no host answered
  InUse,        // a host answered (mac)
  CannotProbe,  // not asked: reason
};

struct Answer {
  std::uint32_t address = 0;  // host order
  Verdict verdict = Verdict::CannotProbe;
  std::array<std::uint8_t, 6> mac{};  // InUse: the hardware address that answered
  std::string link;                   // the link asked ("" when none)
  std::string reason;                 // CannotProbe: why, in words
  bool noLink = false;                // CannotProbe because no link is up at all
};

// A link addresses can be probed on: up with a carrier, resolving by ARP, not loopback, with
// one of its IPv4 addresses and that address's subnet. A link with several addresses appears
// once per address.
struct Link {
  std::string name;
  unsigned index = 0;
  std::uint32_t address = 0;  // host order
  std::uint32_t mask = 0;     // host order
  std::array<std::uint8_t, 6> mac{};
};

struct Options {
  // Most addresses prompted at once; the neighbour table's room may allow fewer.
  std::size_t parallel = 1024;
  // How long an unanswered address is waited for after its prompt; 0: the link's ARP
  // retransmit time plus 250 ms, so that the kernel's second request has time to be answered.
  int answerWaitMs = 0;
  // Called now and then with the number of addresses decided so far.
  std::function<void(std::size_t decided, std::size_t total)> progress;
  // Asked between polls; true ends the probe, the undecided addresses cannot be probed.
  std::function<bool()> cancelled;
};

// The links of this PC that can be probed on now, narrowed to the link the process is
// restricted to (broadcast::restrictToLink), if any.
std::vector<Link> links();

// One answer per address, in the order given (duplicates get equal answers).
std::vector<Answer> probe(const std::vector<std::uint32_t>& addresses, const Options& options = {});
// The same on the given links.
std::vector<Answer> probeOn(const std::vector<Link>& links,
                            const std::vector<std::uint32_t>& addresses,
                            const Options& options = {});

// Whether probing any of `addresses` would ask the wire (rather than answer at once: no
// link, no link's subnet, a reserved address, the PC's own). Cheap; no traffic.
bool needsTheWire(const std::vector<std::uint32_t>& addresses);

// The link whose subnet holds `address` (longest prefix), or nullptr.
const Link* linkFor(const std::vector<Link>& links, std::uint32_t address);

}  // namespace platform::probe
