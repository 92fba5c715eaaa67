// What lanvo-netsh reads before a change and the commands that put it back.
#include <gtest/gtest.h>

#include "tools/netsh/LinkSnapshot.h"
#include "tools/netsh/ProfileSnapshot.h"

namespace lanvo::netsh {
namespace {

// Turns listings of a link's IPv4 settings or of a connection profile into snapshots, and the
// snapshots back into the commands that restore them. parseLinkSnapshot takes the address and
// route text, and restoreBatch renders the result as one batch for a named device.
// parseProfileSnapshot and restoreProfileArgs do the same for a profile, but yield an argument
// list. Both parsers return an empty optional for text they refuse, so the result has to be tested
// before anything is restored from it.
TEST(LinkSnapshot, AddressesAndRoutesAsIpPrintsThem) {
  const char* addr =
      "3: lab0    inet 10.77.0.1/16 brd 10.77.255.255 scope global lab0\\       valid_lft forever "
      "preferred_lft forever\n"
      "3: lab0    inet 10.77.0.2/16 scope global secondary noprefixroute lab0\\       valid_lft "
      "forever preferred_lft "
      "forever\n"
      "3: lab0    inet 192.168.7.9/24 brd 192.168.7.255 scope global dynamic lab0\\       "
      "valid_lft 3599sec "
      "preferred_lft 3599sec\n";
  const char* route =
      "default via 10.77.0.254 metric 1 \n"
      "default via 192.168.7.1 proto dhcp src 192.168.7.9 metric 100 linkdown\n"
      "10.77.0.0/16 proto kernel scope link src 10.77.0.1 \n"
      "192.168.50.0/24 via 10.77.0.9 \n";
  std::optional<LinkSnapshot> s = parseLinkSnapshot(addr, route);
  ASSERT_TRUE(s);
  // noprefixroute stays because ip addr add accepts it as a setting. secondary and dynamic only
  // report state, so they are dropped along with the label and the lifetimes.
  EXPECT_EQ(s->addresses,
            (std::vector<std::string>{"10.77.0.1/16 brd 10.77.255.255 scope global",
                                      "10.77.0.2/16 scope global noprefixroute",
                                      "192.168.7.9/24 brd 192.168.7.255 scope global"}));
  EXPECT_EQ(s->routes, (std::vector<std::string>{
                           "default via 10.77.0.254 metric 1",
                           "default via 192.168.7.1 proto dhcp src 192.168.7.9 metric 100",
                           "192.168.50.0/24 via 10.77.0.9"}));
  EXPECT_EQ(restoreBatch(*s, "lab0"),
            "addr flush dev lab0\n"
            "route flush exact 0.0.0.0/0 dev lab0\n"
            "addr add 10.77.0.1/16 brd 10.77.255.255 scope global dev lab0\n"
            "addr add 10.77.0.2/16 scope global noprefixroute dev lab0\n"
            "addr add 192.168.7.9/24 brd 192.168.7.255 scope global dev lab0\n"
            "route replace default via 10.77.0.254 metric 1 dev lab0\n"
            "route replace default via 192.168.7.1 proto dhcp src 192.168.7.9 metric 100 dev lab0\n"
            "route replace 192.168.50.0/24 via 10.77.0.9 dev lab0\n");

  // A link without IPv4 settings is put back to none.
  s = parseLinkSnapshot("", "");
  // Empty listings are a valid snapshot with nothing in it, not a failure to parse.
  ASSERT_TRUE(s);
  EXPECT_EQ(restoreBatch(*s, "lab0"),
            "addr flush dev lab0\nroute flush exact 0.0.0.0/0 dev lab0\n");
}

// Text that does not read as ip's own is never replayed into a batch.
TEST(LinkSnapshot, RefusesWhatIpDoesNotPrint) {
  const char* ok = "3: lab0    inet 10.77.0.1/16 scope global lab0\\ valid_lft forever\n";
  for (const char* addr :
       {"3: lab0    inet6 fe80::1/64 scope link\n", "3: lab0    inet 10.77.0.1/16 brd \"x\n",
        "3: lab0    inet 10.77.0.1\n", "garbage\n"})
    EXPECT_FALSE(parseLinkSnapshot(addr, "")) << addr;
  // One bad line refuses the whole listing: the first row starts with a readable default route and
  // still yields no snapshot.
  for (const char* route : {"default via 10.0.0.1\nroute del default\"\n",
                            "10.0.0.0/8 via 10.0.0.1; reboot\n", "default via 10.0.0.1 # x\n"})
    EXPECT_FALSE(parseLinkSnapshot(ok, route)) << route;
}

TEST(ProfileSnapshot, ReadAndPutBack) {
  std::optional<ProfileSnapshot> s = parseProfileSnapshot(
      "ipv4.method:manual\nipv4.addresses:192.168.1.20/24, 10.0.0.2/8\nipv4.gateway:192.168.1.1\n");
  ASSERT_TRUE(s);
  // The profile name and the address list each stay a single argument despite their spaces, so no
  // quoting is needed.
  EXPECT_EQ(restoreProfileArgs(*s, "Office LAN"),
            (std::vector<std::string>{"connection", "modify", "id", "Office LAN", "ipv4.method",
                                      "manual", "ipv4.addresses", "192.168.1.20/24, 10.0.0.2/8",
                                      "ipv4.gateway", "192.168.1.1"}));
  // An empty value and the placeholder -- both mean unset, and both are stored as an empty string.
  s = parseProfileSnapshot("ipv4.method:auto\nipv4.addresses:\nipv4.gateway:--\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->method, "auto");
  EXPECT_EQ(s->addresses, "");
  EXPECT_EQ(s->gateway, "");
  // Without every field nothing could be put back, so the change must not start.
  EXPECT_FALSE(parseProfileSnapshot("ipv4.method:auto\nipv4.addresses:\n"));
  EXPECT_FALSE(parseProfileSnapshot("Error: unknown connection 'x'.\n"));
}

}  // namespace
}  // namespace lanvo::netsh
