/*
 * Feeds argument lists to parseNetshRequest and turns accepted requests into command steps,
 * comparing both results with literal expectations; no step is executed here. A request passes
 * through the parser first, which fills in address, prefix, gateway and metric or sets an error
 * text. The plan tests then hand the parsed request to networkManagerPlan or iproutePlan together
 * with a separate target name. The last test covers the name check for text that ip reads as batch
 * commands. The tests share no state, so they can run in any order.
 */
#include "tools/netsh/NetshRequest.h"

#include <gtest/gtest.h>

#include "tools/netsh/NetshPlan.h"

namespace lanvo::netsh {
namespace {

// Puts the four fixed leading words before the tail, so a test row spells out only the name and
// what follows it. Rows that test the leading words themselves are written without it.
std::vector<std::string> cmd(std::vector<std::string> tail) {
  std::vector<std::string> args = {"interface", "ip", "set", "address"};
  args.insert(args.end(), tail.begin(), tail.end());
  return args;
}

TEST(NetshRequest, AcceptedForms) {
  std::string error;
  auto r = parseNetshRequest(cmd({"Office LAN", "static", "addr=192.168.1.20", "mask=255.255.255.0",
                                  "gateway=192.168.1.1", "1"}),
                             error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->name, "Office LAN");
  EXPECT_FALSE(r->dhcp);
  EXPECT_EQ(formatIpv4(r->address), "192.168.1.20");
  EXPECT_EQ(r->prefix, 24);
  EXPECT_EQ(formatIpv4(*r->gateway), "192.168.1.1");
  EXPECT_EQ(r->metric, 1u);

  // With gateway=none there is no metric word, and the parsed gateway stays empty instead of
  // becoming 0.0.0.0.
  r = parseNetshRequest(
      cmd({"eth0", "static", "addr=10.1.2.3", "mask=255.255.255.255", "gateway=none"}), error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->prefix, 32);
  EXPECT_FALSE(r->gateway);

  // Spaces, double quotes and UTF-8 bytes are all allowed in a name; the control character and the
  // leading dash in the refused list below are not.
  r = parseNetshRequest(cmd({"Caf\xc3\xa9 \"North\"", "dhcp"}), error);
  ASSERT_TRUE(r) << error;
  EXPECT_TRUE(r->dhcp);
}

TEST(NetshRequest, RefusedForms) {
  const std::vector<std::vector<std::string>> bad = {
      {"interface", "ip", "set"},
      {"interface", "ipv6", "set", "address", "eth0", "dhcp"},
      cmd({"eth0", "dhcp", "extra"}),
      cmd({"-h", "dhcp"}),
      cmd({"", "dhcp"}),
      cmd({"eth0\n", "dhcp"}),
      cmd({std::string(256, 'n'), "dhcp"}),
      cmd({"eth0", "static", "addr=10.0.0.5", "mask=255.0.0.0"}),
      cmd({"eth0", "static", "mask=255.0.0.0", "addr=10.0.0.5", "gateway=none"}),
      cmd({"eth0", "static", "addr=10.0.0.05", "mask=255.0.0.0", "gateway=none"}),
      cmd({"eth0", "static", "addr=10.0.0", "mask=255.0.0.0", "gateway=none"}),
      cmd({"eth0", "static", "addr=10.0.0.5 ", "mask=255.0.0.0", "gateway=none"}),
      cmd({"eth0", "static", "addr=10.0.0.256", "mask=255.0.0.0", "gateway=none"}),
      cmd({"eth0", "static", "addr=0x0a.0.0.5", "mask=255.0.0.0", "gateway=none"}),
      cmd({"eth0", "static", "addr=127.0.0.5", "mask=255.0.0.0", "gateway=none"}),
      cmd({"eth0", "static", "addr=224.0.0.5", "mask=255.0.0.0", "gateway=none"}),
      cmd({"eth0", "static", "addr=10.0.0.0", "mask=255.255.255.0", "gateway=none"}),
      cmd({"eth0", "static", "addr=10.0.0.255", "mask=255.255.255.0", "gateway=none"}),
      cmd({"eth0", "static", "addr=10.0.0.5", "mask=255.0.255.0", "gateway=none"}),
      cmd({"eth0", "static", "addr=10.0.0.5", "mask=0.0.0.0", "gateway=none"}),
      cmd({"eth0", "static", "addr=10.0.0.5", "mask=255.0.0.0", "gateway=none", "1"}),
      cmd({"eth0", "static", "addr=10.0.0.5", "mask=255.0.0.0", "gateway=10.0.0.1"}),
      cmd({"eth0", "static", "addr=10.0.0.5", "mask=255.0.0.0", "gateway=10.0.0.1", "-1"}),
      cmd({"eth0", "static", "addr=10.0.0.5", "mask=255.0.0.0", "gateway=10.0.0.1", "99999"}),
      cmd({"eth0", "static", "addr=10.0.0.5", "mask=255.0.0.0", "gateway=10.0.0.5", "1"}),
      cmd({"eth0", "static", "addr=10.0.0.5", "mask=255.0.0.0", "gateway=;reboot", "1"}),
  };
  for (const auto& args : bad) {
    // Declared inside the loop so that a message left by an earlier row cannot satisfy the check
    // for this one.
    std::string error;
    EXPECT_FALSE(parseNetshRequest(args, error)) << ::testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
}

// A gateway the new address cannot reach would leave the PC with the new address and no
// default route; it is refused with the reason before anything changes.
TEST(NetshRequest, GatewayMustBeReachableFromTheNewAddress) {
  struct Case {
    const char* mask;
    const char* gateway;
    const char* why;  // empty: accepted
  } cases[] = {
      {"255.255.255.0", "192.168.1.1", ""},
      {"255.255.255.0", "192.168.1.254", ""},
      {"255.255.0.0", "192.168.200.1", ""},
      {"255.255.255.254", "192.168.1.21", ""},  // the other host of a /31
      {"255.255.255.0", "192.168.2.1", "is outside the new subnet 192.168.1.0/24"},
      {"255.255.255.128", "192.168.1.129", "is outside the new subnet 192.168.1.0/25"},
      {"255.255.255.255", "192.168.1.1", "is outside the new subnet 192.168.1.20/32"},
      {"255.255.255.0", "10.0.0.1", "is outside the new subnet"},
      {"255.255.255.0", "127.0.0.1", "is a loopback address"},
      {"255.255.255.0", "127.1.2.3", "is a loopback address"},
      {"255.255.255.0", "192.168.1.0", "is the network or broadcast address of the new subnet"},
      {"255.255.255.0", "192.168.1.255", "is the network or broadcast address of the new subnet"},
      {"255.255.255.0", "0.0.0.1", "is not a usable IPv4 gateway address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.gateway);
    std::string error;
    auto r =
        parseNetshRequest(cmd({"eth0", "static", "addr=192.168.1.20", std::string("mask=") + c.mask,
                               std::string("gateway=") + c.gateway, "1"}),
                          error);
    if (*c.why == 0) {
      ASSERT_TRUE(r) << error;
      EXPECT_EQ(formatIpv4(*r->gateway), c.gateway);
    } else {
      EXPECT_FALSE(r);
      EXPECT_NE(error.find(std::string("gateway=") + c.gateway + " " + c.why), std::string::npos)
          << error;
    }
  }
}

TEST(NetshPlan, NetworkManagerCommands) {
  std::string error;
  // The requests are named "x" while the plans get "Office LAN", which shows that the commands
  // take the connection name from the plan's argument and not from the request.
  auto st = parseNetshRequest(
      cmd({"x", "static", "addr=10.0.0.5", "mask=255.255.0.0", "gateway=10.0.0.1", "1"}), error);
  auto none = parseNetshRequest(
      cmd({"x", "static", "addr=10.0.0.5", "mask=255.255.0.0", "gateway=none"}), error);
  auto dhcp = parseNetshRequest(cmd({"x", "dhcp"}), error);
  using V = std::vector<std::string>;
  const V up = {"nmcli", "--wait", "20", "connection", "up", "id", "Office LAN"};

  std::vector<Step> p = networkManagerPlan(*st, "Office LAN");
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].argv, (V{"nmcli", "connection", "modify", "id", "Office LAN", "ipv4.method",
                          "manual", "ipv4.addresses", "10.0.0.5/16", "ipv4.gateway", "10.0.0.1"}));
  EXPECT_EQ(p[1].argv, up);
  // An empty last argument clears ipv4.gateway in the profile; leaving the property out would keep
  // the old gateway.
  EXPECT_EQ(networkManagerPlan(*none, "Office LAN")[0].argv.back(), "");
  // Switching to auto also empties the addresses and gateway, so no earlier static values stay in
  // the profile beside DHCP.
  EXPECT_EQ(networkManagerPlan(*dhcp, "Office LAN")[0].argv,
            (V{"nmcli", "connection", "modify", "id", "Office LAN", "ipv4.method", "auto",
               "ipv4.addresses", "", "ipv4.gateway", ""}));
}

TEST(NetshPlan, IprouteCommands) {
  std::string error;
  auto st = parseNetshRequest(
      cmd({"x", "static", "addr=10.0.0.5", "mask=255.255.0.0", "gateway=10.0.0.1", "1"}), error);
  auto none = parseNetshRequest(
      cmd({"x", "static", "addr=10.0.0.5", "mask=255.255.0.0", "gateway=none"}), error);
  auto dhcp = parseNetshRequest(cmd({"x", "dhcp"}), error);
  using V = std::vector<std::vector<std::string>>;
  auto argvs = [](const std::vector<Step>& steps) {
    V out;
    for (const Step& s : steps) out.push_back(s.argv);
    return out;
  };
  // The address change is one ip run reading its commands, so it is never cut between the
  // flush and the new address.
  std::vector<Step> p = iproutePlan(*st, "lab0", false);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].argv, (std::vector<std::string>{"ip", "-4", "-batch", "-"}));
  EXPECT_EQ(p[0].input,
            "addr flush dev lab0\n"
            "addr replace 10.0.0.5/16 dev lab0\n"
            "link set dev lab0 up\n"
            "route flush exact 0.0.0.0/0 dev lab0\n"
            "route replace default via 10.0.0.1 dev lab0 metric 1\n");
  // Passing true puts a step in front that stops the interface's dhclient, which could otherwise
  // set its leased address again later. That step may fail.
  p = iproutePlan(*none, "lab0", true);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].argv, (std::vector<std::string>{"dhclient", "-4", "-x", "-pf",
                                                 "/run/dhclient.lab0.pid", "lab0"}));
  EXPECT_TRUE(p[0].mayFail);
  // Cutting from the last "route" to the end proves that the flush is the final command: without a
  // gateway, no default route is added after it.
  EXPECT_EQ(p[1].input.substr(p[1].input.rfind("route")), "route flush exact 0.0.0.0/0 dev lab0\n");
  p = iproutePlan(*dhcp, "lab0", false);
  ASSERT_EQ(p.size(), 2u);
  // For DHCP the batch only drops the old address and default route and raises the link, which
  // dhclient needs up to get a lease in the next step.
  EXPECT_EQ(p[0].input,
            "addr flush dev lab0\nroute flush exact 0.0.0.0/0 dev lab0\nlink set dev lab0 up\n");
  // The pid file is the same path the stopping step above uses, so a later static change can find
  // this client. With -1, dhclient tries once for a lease and exits if it gets none.
  EXPECT_EQ(argvs(p).back(),
            (std::vector<std::string>{"dhclient", "-4", "-1", "-pf", "/run/dhclient.lab0.pid",
                                      "-lf", "/var/lib/dhcp/dhclient.lab0.leases", "lab0"}));
}

// The name is pasted into batch lines, which ip splits at blanks and where quotes, backslashes and
// # have a meaning of their own. "a b" would become two words, and "a#b" would lose everything
// from the # on.
TEST(NetshPlan, OnlyNamesThatStayOneWordGoToIp) {
  for (const char* ok : {"lab0", "eth0.100", "wlp2s0", "br-lan", "veth@x"})
    EXPECT_TRUE(batchSafeName(ok)) << ok;
  for (const char* bad : {"", "a#b", "a\"b", "a'b", "a\\b", "a b", "caf\xc3\xa9"})
    EXPECT_FALSE(batchSafeName(bad)) << bad;
}

}  // namespace
}  // namespace lanvo::netsh
