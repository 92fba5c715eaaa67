// The WS-Discovery reader: what it takes from ProbeMatches, Hello, Bye and Probe, by
// namespace whatever the prefixes, and the hostile or broken datagrams it refuses whole.
#include "protocol/discovery/detail/WsDiscoveryMessage.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/discovery/detail/WsDiscoveryProbe.h"
#include "tests/discovery/WsDiscoveryFixtures.h"

using namespace zebplus::detail;
using namespace discovery_test;

namespace {

// The message is filled in place, so a caller may pass one that still holds an earlier result.
WsDiscoveryError readText(const std::string& t, WsDiscoveryMessage& m) {
  return WsDiscoveryMessage::read(reinterpret_cast<const unsigned char*>(t.data()), t.size(), m);
}

TEST(WsDiscoveryMessage, ReadsProbeMatchesWhateverThePrefixes) {
  WsdDevice one, two;
  two.endpoint = "urn:uuid:other";
  // Two URLs in one XAddrs element, separated by a space. The reader keeps such a list as one
  // string; OnvifScopes picks from it.
  two.xaddrs = "http://10.77.1.2:8080/onvif/device_service http://[fe80::1]/onvif";
  two.metadataVersion = 7;
  // The same content under three sets of prefixes. A reader that compared the prefix text would
  // pass at most one of them.
  for (auto [soap, wsa, wsd] : {std::tuple{"s", "a", "d"}, std::tuple{"SOAP-ENV", "wsa", "wsdd"},
                                std::tuple{"env", "x", "y"}}) {
    SCOPED_TRACE(soap);
    WsDiscoveryMessage m;
    ASSERT_EQ(readText(probeMatches("urn:uuid:probe", {one, two}, soap, wsa, wsd), m),
              WsDiscoveryError::kNone);
    EXPECT_EQ(m.kind, WsDiscoveryMessage::Kind::kProbeMatches);
    EXPECT_EQ(m.relatesTo, "urn:uuid:probe");
    EXPECT_EQ(m.messageId, "urn:uuid:m-urn:uuid:probe");
    ASSERT_EQ(m.matches.size(), 2u);
    EXPECT_EQ(m.matches[0].endpoint, one.endpoint);
    EXPECT_EQ(m.matches[0].scopes, one.scopes);
    EXPECT_EQ(m.matches[0].xaddrs, one.xaddrs);
    EXPECT_EQ(m.matches[0].types, one.types);
    EXPECT_EQ(m.matches[1].endpoint, "urn:uuid:other");
    EXPECT_EQ(m.matches[1].metadataVersion, 7u);
  }
}

TEST(WsDiscoveryMessage, ReadsHelloByeAndProbe) {
  WsdDevice d;
  // One message object serves all three reads, so each read has to replace what the one before
  // left.
  WsDiscoveryMessage m;
  ASSERT_EQ(readText(hello(d), m), WsDiscoveryError::kNone);
  EXPECT_EQ(m.kind, WsDiscoveryMessage::Kind::kHello);
  ASSERT_EQ(m.matches.size(), 1u);
  EXPECT_EQ(m.matches[0].endpoint, d.endpoint);

  ASSERT_EQ(readText(bye(d.endpoint), m), WsDiscoveryError::kNone);
  EXPECT_EQ(m.kind, WsDiscoveryMessage::Kind::kBye);
  EXPECT_EQ(m.matches.at(0).endpoint, d.endpoint);

  // Our own probe reads back as a Probe for the two types, with its message id.
  std::mt19937 random(7);
  // The fixed seed makes the id the same on each run.
  const std::string id = WsDiscoveryProbe::newMessageId(random);
  // 9 characters for "urn:uuid:" and 36 for the UUID with its hyphens.
  EXPECT_EQ(id.size(), 45u);
  EXPECT_EQ(id.rfind("urn:uuid:", 0), 0u);
  ASSERT_EQ(readText(WsDiscoveryProbe::build(id), m), WsDiscoveryError::kNone);
  EXPECT_EQ(m.kind, WsDiscoveryMessage::Kind::kProbe);
  EXPECT_EQ(m.messageId, id);
  // A Probe has no matches of its own; the types it asks for are reported in the first entry.
  EXPECT_EQ(m.matches.at(0).types, "dn:NetworkVideoTransmitter tds:Device");
}

TEST(WsDiscoveryMessage, ElementsOfOtherNamespacesAreNotTakenForDiscovery) {
  // The right local names in a foreign namespace: no match is read from them.
  std::string t = probeMatches("urn:uuid:p", {WsdDevice{}});
  const std::string from = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
  // Only the first occurrence is replaced, which is the xmlns declaration on the envelope. The
  // Action text in the header still names ProbeMatches under the real URI, so the kind must not be
  // taken from there.
  t.replace(t.find(from), from.size(), "http://example.com/not-discovery");
  WsDiscoveryMessage m;
  // The document is well-formed, so this is no error, just a message of another kind.
  ASSERT_EQ(readText(t, m), WsDiscoveryError::kNone);
  EXPECT_EQ(m.kind, WsDiscoveryMessage::Kind::kOther);
  EXPECT_TRUE(m.matches.empty());
}

struct Refusal {
  const char* what;
  std::string text;
  WsDiscoveryError error;
};

TEST(WsDiscoveryMessage, RefusesHostileAndBrokenDatagramsWhole) {
  // A valid answer that several cases alter in one respect, so that this respect alone explains
  // the refusal.
  const std::string good = probeMatches("urn:uuid:p", {WsdDevice{}});
  // The DOCTYPE has to stand between the XML declaration and the root, so the declaration is
  // written anew and the valid answer is taken from its envelope on. Its entities are never
  // referenced: the DOCTYPE by itself is enough for the refusal.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY a \"lol\"><!ENTITY b "
      "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>" +
      good.substr(good.find("<s:Envelope"));
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
      good.substr(good.find("<s:Envelope"));
  WsdDevice noEndpoint;
  // White space only counts as no endpoint, just as the empty one in the Bye case does.
  noEndpoint.endpoint = "  ";
  std::string deep = "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>";
  // 40 levels inside Envelope and Body make 42, with few elements in all.
  for (int i = 0; i < 40; ++i) deep += "<x>";
  for (int i = 0; i < 40; ++i) deep += "</x>";
  deep += "</s:Body></s:Envelope>";
  std::string wide = "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>";
  // 600 siblings at the third level: the nesting stays shallow, so the number of elements is what
  // gets refused.
  for (int i = 0; i < 600; ++i) wide += "<x/>";
  wide += "</s:Body></s:Envelope>";
  WsdDevice longScopes;
  longScopes.scopes = std::string(5000, 'x');
  // Seven elements per match make about 140, far fewer than the 600 above, and each endpoint
  // differs. What is refused is the number of matches.
  std::vector<WsdDevice> many(20);
  for (std::size_t i = 0; i < many.size(); ++i) many[i].endpoint = "urn:e" + std::to_string(i);
  std::string huge = good;
  // Spaces before the closing tag keep the XML valid, so only the size is wrong.
  huge.insert(huge.find("</s:Body>"), std::string(40000, ' '));

  const Refusal cases[] = {
      {"billion laughs", laughs, WsDiscoveryError::kDoctype},
      {"external entity", external, WsDiscoveryError::kDoctype},
      {"cut short", good.substr(0, good.size() / 2), WsDiscoveryError::kMalformed},
      {"not XML", "\x01\x02 hello", WsDiscoveryError::kMalformed},
      {"empty", "", WsDiscoveryError::kMalformed},
      {"not an envelope", "<a:Address xmlns:a=\"x\">y</a:Address>", WsDiscoveryError::kMalformed},
      {"undeclared prefix", "<s:Envelope><s:Body/></s:Envelope>", WsDiscoveryError::kMalformed},
      {"no endpoint", probeMatches("urn:uuid:p", {noEndpoint}), WsDiscoveryError::kNoEndpoint},
      {"bye without endpoint", bye(""), WsDiscoveryError::kNoEndpoint},
      {"too deep", deep, WsDiscoveryError::kTooComplex},
      {"too many elements", wide, WsDiscoveryError::kTooComplex},
      {"text too long", probeMatches("urn:uuid:p", {longScopes}), WsDiscoveryError::kTooComplex},
      {"too many matches", probeMatches("urn:uuid:p", many), WsDiscoveryError::kTooComplex},
      {"huge", huge, WsDiscoveryError::kTooLarge},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    WsDiscoveryMessage m;
    // Filled beforehand so that the check below shows that a refused read clears old values too,
    // and a caller never sees half a message.
    m.relatesTo = "left over";
    EXPECT_EQ(readText(c.text, m), c.error);
    EXPECT_EQ(m.kind, WsDiscoveryMessage::Kind::kOther);
    EXPECT_TRUE(m.matches.empty());
    EXPECT_TRUE(m.relatesTo.empty());
  }
}

}  // namespace
