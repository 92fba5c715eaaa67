// The ONVIF devices of one window: answers told apart by endpoint reference, only matches to
// our own probe, Hello and Bye, forged endpoints and hostile datagrams refused and counted
// while the devices around them are kept; and the scopes and XAddrs read from a match.
#include "protocol/discovery/detail/OnvifCollector.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "protocol/discovery/detail/OnvifScopes.h"
#include "tests/discovery/WsDiscoveryFixtures.h"

using namespace zebplus::detail;
using namespace discovery_test;
using Outcome = OnvifCollector::Outcome;

namespace {

// The message id given to each collector here. A match counts as an answer only when its RelatesTo
// equals it.
const std::string kProbe = "urn:uuid:our-probe";

// Gives the address in network byte order, as inet_pton writes it. Sender addresses and expected
// addresses both go through here, so they compare directly.
std::uint32_t addr(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

// The sender's address is passed apart from the text, so a test can let a datagram claim one
// address in its XAddrs and come from another.
Outcome feed(OnvifCollector& c, const std::string& t, const char* from) {
  return c.accept(reinterpret_cast<const unsigned char*>(t.data()), t.size(), addr(from)).outcome;
}

WsdDevice camera(int n) {
  WsdDevice d;
  d.endpoint = "urn:uuid:cam-" + std::to_string(n);
  d.xaddrs = "http://10.77.1." + std::to_string(n) + "/onvif/device_service";
  // A space separates scopes, so the one inside the name has to travel as %20.
  d.scopes = "onvif://www.onvif.org/name/Cam%20" + std::to_string(n) +
             " onvif://www.onvif.org/hardware/Dome";
  return d;
}

TEST(OnvifCollector, KeepsEachEndpointOnceWithItsDecodedValues) {
  OnvifCollector c(kProbe);
  EXPECT_EQ(feed(c, probeMatches(kProbe, {camera(1)}), "10.77.1.1"), Outcome::kAdded);
  // The probe's repeat is answered again: the same device.
  EXPECT_EQ(feed(c, probeMatches(kProbe, {camera(1)}), "10.77.1.1"), Outcome::kUpdated);
  EXPECT_EQ(feed(c, probeMatches(kProbe, {camera(2)}), "10.77.1.2"), Outcome::kAdded);
  auto devices = c.devices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].endpoint, "urn:uuid:cam-1");
  EXPECT_EQ(devices[0].name, "Cam 1");
  EXPECT_EQ(devices[0].hardware, "Dome");
  EXPECT_EQ(devices[0].address, addr("10.77.1.1"));
  // The URL names no port, so 80 follows from http.
  EXPECT_EQ(devices[0].port, 80);
  EXPECT_EQ(devices[0].xaddr, "http://10.77.1.1/onvif/device_service");
  EXPECT_FALSE(devices[0].announced);
  EXPECT_EQ(c.refused(), 0u);
}

TEST(OnvifCollector, HelloAddsByeRemovesAndOnlyOurProbesMatchesCount) {
  OnvifCollector c(kProbe);
  EXPECT_EQ(feed(c, hello(camera(3)), "10.77.1.3"), Outcome::kAdded);
  // A device known only from its Hello is marked as announced; the match to our probe below clears
  // the mark without adding a second entry.
  EXPECT_TRUE(c.devices().at(0).announced);
  EXPECT_EQ(feed(c, probeMatches(kProbe, {camera(3)}), "10.77.1.3"), Outcome::kUpdated);
  EXPECT_FALSE(c.devices().at(0).announced);
  EXPECT_EQ(feed(c, bye(camera(3).endpoint), "10.77.1.3"), Outcome::kRemoved);
  EXPECT_TRUE(c.devices().empty());
  // A Bye for a device never heard, another client's Probe: harmless, not counted.
  EXPECT_EQ(feed(c, bye("urn:uuid:nobody"), "10.77.1.9"), Outcome::kIgnored);
  EXPECT_EQ(c.refused(), 0u);
  // Matches to someone else's probe are no answer to ours.
  EXPECT_EQ(feed(c, probeMatches("urn:uuid:theirs", {camera(4)}), "10.77.1.4"), Outcome::kRefused);
  EXPECT_TRUE(c.devices().empty());
  EXPECT_EQ(c.refused(), 1u);
}

TEST(OnvifCollector, AForgedEndpointOrGoodbyeFromAnotherAddressIsRefusedAndCounted) {
  OnvifCollector c(kProbe);
  ASSERT_EQ(feed(c, probeMatches(kProbe, {camera(5)}), "10.77.1.5"), Outcome::kAdded);
  // Same endpoint as the stored camera, but another sender and another URL.
  WsdDevice forged = camera(5);
  forged.xaddrs = "http://10.77.9.9/evil";
  // Far above the stored version 1, so a rule that let the higher version win would take the
  // forged values. The sender has to be checked first.
  forged.metadataVersion = 99;
  EXPECT_EQ(feed(c, probeMatches(kProbe, {forged}), "10.77.9.9"), Outcome::kRefused);
  EXPECT_EQ(feed(c, hello(forged), "10.77.9.9"), Outcome::kRefused);
  // A Bye carries no XAddrs, so the sender's address alone tells that it does not come from the
  // stored device.
  EXPECT_EQ(feed(c, bye(forged.endpoint), "10.77.9.9"), Outcome::kRefused);
  ASSERT_EQ(c.devices().size(), 1u);
  EXPECT_EQ(c.devices()[0].xaddr, "http://10.77.1.5/onvif/device_service");
  EXPECT_EQ(c.refused(), 3u);
}

TEST(OnvifCollector, HostileDatagramsAreCountedAndTheWindowGoesOn) {
  OnvifCollector c(kProbe);
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"ha\"><!ENTITY b "
      "\"&a;&a;&a;&a;\">]><l>&b;</l>";
  // 40000 bytes of '<' are both oversized and no XML; the collector reports one refusal whatever
  // the reason.
  const std::string huge(40000, '<');
  EXPECT_EQ(feed(c, laughs, "10.77.1.66"), Outcome::kRefused);
  EXPECT_EQ(feed(c, huge, "10.77.1.66"), Outcome::kRefused);
  EXPECT_EQ(feed(c, "<s:Envelope", "10.77.1.66"), Outcome::kRefused);
  // The same collector still takes a proper answer after three refusals, so a bad datagram leaves
  // nothing behind that blocks the next one.
  EXPECT_EQ(feed(c, probeMatches(kProbe, {camera(6)}), "10.77.1.6"), Outcome::kAdded);
  EXPECT_EQ(c.refused(), 3u);
  EXPECT_EQ(c.devices().size(), 1u);
}

// Version 5 is stored, then a Hello with version 4 comes from the same address. It still counts as
// kUpdated, not as refused, but the name stays "Cam 7" and does not become "Old".
TEST(OnvifCollector, AnOlderMetadataVersionDoesNotReplaceNewerValues) {
  OnvifCollector c(kProbe);
  WsdDevice d = camera(7);
  d.metadataVersion = 5;
  feed(c, probeMatches(kProbe, {d}), "10.77.1.7");
  WsdDevice old = d;
  old.metadataVersion = 4;
  old.scopes = "onvif://www.onvif.org/name/Old";
  EXPECT_EQ(feed(c, hello(old), "10.77.1.7"), Outcome::kUpdated);
  EXPECT_EQ(c.devices().at(0).name, "Cam 7");
}

// The middle field is the kind of scope asked for, the path segment right after the host. An empty
// result stands both for a missing scope and for one with an empty value.
struct ScopeCase {
  const char* scopes;
  const char* what;
  const char* want;
};

TEST(OnvifScopes, DecodesTheFirstScopeOfItsKind) {
  // Broken escapes such as %zz or a cut %2 stay as written, while the control characters from %00
  // and %09 become spaces. In location/name/x the word name is not the first segment, so it does
  // not match.
  const ScopeCase cases[] = {
      {"onvif://www.onvif.org/name/Gate%20Cam", "name", "Gate Cam"},
      {"onvif://www.onvif.org/name/Caf%C3%A9", "name", "Caf\xC3\xA9"},
      {"onvif://www.onvif.org/name/100%25", "name", "100%"},
      {"onvif://www.onvif.org/name/bad%zzescape%2", "name", "bad%zzescape%2"},
      {"onvif://www.onvif.org/name/nul%00tab%09", "name", "nul tab "},
      {"onvif://www.onvif.org/name/A onvif://www.onvif.org/name/B", "name", "A"},
      {"onvif://www.onvif.org/hardware/X1 onvif://www.onvif.org/name/N", "hardware", "X1"},
      {"onvif://www.onvif.org/name/", "name", ""},
      {"onvif://www.onvif.org/location/name/x", "name", ""},
      {"", "name", ""},
  };
  for (const ScopeCase& c : cases) {
    SCOPED_TRACE(c.scopes);
    EXPECT_EQ(OnvifScopes::value(c.scopes, c.what), c.want);
  }
}

// The address is kept as text and turned into a number when compared; nullptr expects 0.
struct XAddrCase {
  const char* xaddrs;
  const char* url;
  const char* address;  // nullptr: none
  int port;
};

TEST(OnvifScopes, TakesTheFirstIpv4DeviceServiceAddress) {
  // An IPv4 URL wins over an IPv6 or host name URL before it. With no IPv4 URL, a host name one is
  // still returned with its port, but with address 0. Port 99999, the ftp scheme and an empty port
  // each rule a URL out, which leaves an empty URL and port 0.
  const XAddrCase cases[] = {
      {"http://10.0.0.5/onvif/device_service", "http://10.0.0.5/onvif/device_service", "10.0.0.5",
       80},
      {"http://[fe80::1]/x http://10.0.0.6:8080/onvif", "http://10.0.0.6:8080/onvif", "10.0.0.6",
       8080},
      {"https://10.0.0.7/x", "https://10.0.0.7/x", "10.0.0.7", 443},
      {"http://cam.local/x http://10.0.0.8/y", "http://10.0.0.8/y", "10.0.0.8", 80},
      {"http://cam.local:81/x", "http://cam.local:81/x", nullptr, 81},
      {"http://10.0.0.9:99999/x ftp://10.0.0.9/ http://10.0.0.9:/x", "", nullptr, 0},
      {"", "", nullptr, 0},
  };
  for (const XAddrCase& c : cases) {
    SCOPED_TRACE(c.xaddrs);
    OnvifScopes::XAddr x = OnvifScopes::firstXAddr(c.xaddrs);
    EXPECT_EQ(x.url, c.url);
    EXPECT_EQ(x.address, c.address ? addr(c.address) : 0u);
    EXPECT_EQ(x.port, c.port);
  }
}

}  // namespace
