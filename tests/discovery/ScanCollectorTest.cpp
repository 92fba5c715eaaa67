/*
 * Feeds single datagrams to a ScanCollector and checks how they become entries and stored answers.
 * A binary answer opens an entry with port 80; an XML answer joins a matching entry or opens
 * another, and the stored answer and its entry refer to each other by index. The ScanTable tests
 * exercise the matching rule and the growth of the table directly, without datagrams. The last
 * test sets small limits and checks which answers are refused. Order matters throughout, since an
 * entry's port and references change as answers arrive.
 */
#include "protocol/discovery/detail/ScanCollector.h"

#include <gtest/gtest.h>

#include "protocol/discovery/ScanFlags.h"
#include "tests/discovery/DiscoveryFixtures.h"

using zebplus::detail::ScanCollector;
using zebplus::detail::ScanTable;
using zebplus::detail::StoredAnswer;
using Outcome = zebplus::detail::ScanCollector::Outcome;
using namespace discovery_test;

namespace {

constexpr std::uint32_t kId = 0x11223344;
constexpr int kKeepAll = zebplus::ScanFlagKeepBinary | zebplus::ScanFlagKeepXml;

// A fresh collector for each test or case, so that entries and indexes start at 0.
struct Collector {
  ScanCollector c{kId};
  ScanCollector::Result feed(const std::vector<unsigned char>& d, int flags = kKeepAll) {
    return c.accept(d.data(), static_cast<int>(d.size()), flags);
  }
};

TEST(ScanCollector, BinaryThenXmlMakeOneEntryWithTheXmlPort) {
  Collector w;
  std::uint32_t a = ip(192, 168, 0, 20);
  EXPECT_EQ(w.feed(binaryAnswer(kId, mac(1), a)).outcome, Outcome::BinaryEntry);
  EXPECT_EQ(w.c.table().entry(0).httpPort, 80);
  EXPECT_EQ(w.feed(xmlAnswer(mac(1), a, 8080)).outcome, Outcome::XmlJoined);
  ASSERT_EQ(w.c.table().count(), 1);
  EXPECT_EQ(w.c.table().entry(0).httpPort, 8080);
  // These are positions in answers(): the binary answer was stored first, the XML answer second.
  EXPECT_EQ(w.c.table().entry(0).binaryAnswer, 0);
  EXPECT_EQ(w.c.table().entry(0).xmlAnswer, 1);

  // A second server on the same device: its own entry, logged as without binary answer.
  auto r = w.feed(xmlAnswer(mac(1), a, 8081));
  EXPECT_EQ(r.outcome, Outcome::XmlWithoutFirst);
  EXPECT_EQ(ScanCollector::logLine(r), "First packet not received for 1400a8c0 02-00-00-01-02-01");
  ASSERT_EQ(w.c.table().count(), 2);
  EXPECT_EQ(w.c.table().entry(1).httpPort, 8081);
  EXPECT_EQ(w.c.answers().back().entryIndex, 1);
  // The same XML again replaces the entry's reference; both answers stay stored.
  EXPECT_EQ(w.feed(xmlAnswer(mac(1), a, 8081)).outcome, Outcome::XmlJoined);
  EXPECT_EQ(w.c.table().entry(1).xmlAnswer, 3);
  EXPECT_EQ(w.c.answers().size(), 4u);
}

TEST(ScanCollector, DuplicateBinaryAnswerIsDroppedEvenForRawListeners) {
  Collector w;
  auto d = binaryAnswer(kId, mac(1), ip(10, 0, 0, 5));
  EXPECT_TRUE(w.feed(d).rawListenersSee());
  // The repeat leaves the table and the stored answers as they were, and it is the one outcome
  // here that raw listeners do not get.
  auto r = w.feed(d);
  EXPECT_EQ(r.outcome, Outcome::Duplicate);
  EXPECT_FALSE(r.rawListenersSee());
  EXPECT_EQ(ScanCollector::logLine(r), "Duplicate detected 0500000a 02-00-00-01-02-01");
  EXPECT_EQ(w.c.table().count(), 1);
  EXPECT_EQ(w.c.answers().size(), 1u);
}

TEST(ScanCollector, DeviceHeardOnTwoLinksIsOneEntryWhateverTheOrderOfItsAnswers) {
  std::uint32_t a = ip(10, 0, 0, 9);
  auto bin = binaryAnswer(kId, mac(1), a);
  auto xml = xmlAnswer(mac(1), a, 8080);
  struct Case {
    const char* name;
    std::vector<std::vector<unsigned char>> answers;
  } cases[] = {
      {"binary, XML, binary, XML", {bin, xml, bin, xml}},
      {"binary, binary, XML, XML", {bin, bin, xml, xml}},
      {"binary, XML, XML, binary", {bin, xml, xml, bin}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collector w;
    int duplicates = 0;
    // The comparison adds 1 for each duplicate. Just the second binary answer counts as one; a
    // repeated XML answer joins its entry again. In the first and third case the entry already has
    // port 8080 when the binary answer repeats, and it must be recognised all the same.
    for (const auto& d : c.answers) duplicates += w.feed(d).outcome == Outcome::Duplicate;
    ASSERT_EQ(w.c.table().count(), 1);
    EXPECT_EQ(duplicates, 1);
    EXPECT_EQ(w.c.table().entry(0).httpPort, 8080);  // a binary answer leaves the XML's port
    EXPECT_EQ(w.c.table().entry(0).binaryAnswer, 0);
  }
}

TEST(ScanCollector, TwoDevicesAtOneAddressGetEntryIndexesZeroAndOne) {
  Collector w;
  std::uint32_t a = ip(10, 0, 0, 7);
  w.feed(binaryAnswer(kId, mac(1), a));
  w.feed(binaryAnswer(kId, mac(9), ip(10, 0, 0, 8)));
  w.feed(binaryAnswer(kId, mac(2), a));
  w.feed(xmlAnswer(mac(2), a));
  const auto& ans = w.c.answers();
  ASSERT_EQ(ans.size(), 4u);
  EXPECT_EQ(ans[0].entryIndex, 0);
  EXPECT_EQ(ans[1].entryIndex, 0);
  EXPECT_EQ(ans[2].entryIndex, 1);
  EXPECT_EQ(ans[3].entryIndex, 1);
  EXPECT_EQ(ans[3].kind, StoredAnswer::kXml);
  EXPECT_EQ(ans[3].textLength, ans[3].length);
  EXPECT_EQ(w.c.table().entry(2).xmlAnswer, 3);
}

TEST(ScanCollector, DatagramsThatAreNotCounted) {
  std::uint32_t a = ip(10, 0, 0, 5);
  auto shortMagic = binaryAnswer(kId, mac(1), a);
  shortMagic.resize(20);  // holds magic, id, MAC and address, but is no binary answer
  // With the next one this brackets the size limit: 2999 bytes are still read as XML, 3000 are
  // ignored.
  std::vector<unsigned char> big = xmlAnswer(mac(1), a, 80, 3000);
  ASSERT_EQ(big.size(), 3000u);
  std::vector<unsigned char> almost = xmlAnswer(mac(1), a, 80, 2999);
  struct Case {
    const char* name;
    std::vector<unsigned char> data;
    int flags;
    Outcome outcome;
    bool kept;
  } cases[] = {
      {"foreign request id", binaryAnswer(kId + 1, mac(1), a), kKeepAll, Outcome::Ignored, false},
      {"address 0", binaryAnswer(kId, mac(1), 0), kKeepAll, Outcome::Ignored, false},
      {"magic, shorter than 32 bytes", shortMagic, kKeepAll, Outcome::Ignored, false},
      {"3000-byte XML", big, kKeepAll, Outcome::Ignored, false},
      {"2999-byte XML", almost, kKeepAll, Outcome::XmlWithoutFirst, true},
      {"XML without address", xmlAnswer(macText(mac(1)), "", 80), kKeepAll, Outcome::Ignored,
       false},
      {"XML with a five-field MAC", xmlAnswer("02-00-00-01-02", "10.0.0.5"), kKeepAll,
       Outcome::Ignored, false},
      {"XML without flag 4", xmlAnswer(mac(1), a), zebplus::ScanFlagKeepBinary, Outcome::Ignored,
       false},
      {"binary without flag 2", binaryAnswer(kId, mac(1), a), zebplus::ScanFlagKeepXml,
       Outcome::BinaryEntry, false},
      {"text not starting with <", {'x', '<'}, kKeepAll, Outcome::Ignored, false},
  };
  // `kept` tells whether the datagram was stored, which is separate from the outcome: without its
  // keep flag a binary answer still opens an entry, while an XML answer without its flag is
  // ignored. Raw listeners see each of these datagrams, the ignored ones included.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Collector w;
    auto r = w.feed(c.data, c.flags);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.kept, c.kept);
    EXPECT_EQ(w.c.answers().size(), c.kept ? 1u : 0u);
    EXPECT_TRUE(r.rawListenersSee());
  }
}

// A missing MAC element has an outcome and a log line of its own, unlike a MAC with too few
// fields, which is merely ignored. Neither opens an entry.
TEST(ScanCollector, XmlWithoutMacElementIsAReadFault) {
  Collector w;
  std::string t = "<root><unitIPAddress>192.168.1.10</unitIPAddress></root>";
  auto r = w.c.accept(reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()),
                      kKeepAll);
  EXPECT_EQ(r.outcome, Outcome::XmlMacFault);
  EXPECT_EQ(ScanCollector::logLine(r), "Unexpected error reading MAC address of 0a01a8c0");
  EXPECT_EQ(w.c.table().count(), 0);
}

TEST(ScanCollector, WithXmlFlagOnlyBinaryAnswersOpenEntriesWithoutBeingKept) {
  Collector w;
  std::uint32_t a = ip(10, 0, 0, 5), b = ip(10, 0, 0, 6);
  const int xmlOnly = zebplus::ScanFlagKeepXml;
  w.feed(binaryAnswer(kId, mac(1), a), xmlOnly);
  w.feed(binaryAnswer(kId, mac(2), b), xmlOnly);
  EXPECT_EQ(w.c.answers().size(), 0u);
  // Port 80 joins the entry by port; another port cannot, since no binary answer is kept.
  EXPECT_EQ(w.feed(xmlAnswer(mac(1), a, 80), xmlOnly).outcome, Outcome::XmlJoined);
  auto r = w.feed(xmlAnswer(mac(2), b, 8080), xmlOnly);
  EXPECT_EQ(r.outcome, Outcome::XmlWithoutFirst);
  EXPECT_EQ(ScanCollector::logLine(r), "First packet not received for 0600000a 02-00-00-01-02-02");
  // Two entries from the binary answers and a third from the XML answer on port 8080.
  EXPECT_EQ(w.c.table().count(), 3);
}

TEST(ScanTable, GrowsAtCapacityMinusOneAndKeepsEntries) {
  ScanTable t;
  EXPECT_EQ(t.capacity(), 256);
  // Splitting i into i / 250 and i % 250 + 1 gives each entry its own address with a last octet
  // from 1 to 250; i = 254 becomes 10.0.1.5.
  for (int i = 0; i < 255; ++i) t.insert(ip(10, 0, i / 250, i % 250 + 1), mac(i & 0xFF).b, 80);
  EXPECT_EQ(t.count(), 255);
  EXPECT_EQ(t.capacity(), 256);
  // The table grows before it is full: with 255 of 256 places taken, the next new entry doubles
  // the capacity.
  auto ins = t.insert(ip(10, 1, 0, 1), mac(0).b, 80);
  EXPECT_TRUE(ins.created);
  EXPECT_EQ(t.capacity(), 512);
  EXPECT_EQ(t.count(), 256);
  for (int i = 0; i < 255; ++i) {
    ASSERT_EQ(t.address(i), ip(10, 0, i / 250, i % 250 + 1));
    ASSERT_EQ(t.entry(i).macAddress[5], i & 0xFF);
  }
  // Entries found again are the old ones, not new ones.
  EXPECT_FALSE(t.insert(ip(10, 0, 0, 1), mac(0).b, 80).created);
  // 255 more entries on top of 256 make 511, one below the capacity of 512.
  for (int i = 256; i < 511; ++i) t.insert(ip(10, 2, i / 250, i % 250 + 1), mac(1).b, 80);
  EXPECT_EQ(t.capacity(), 512);  // 511 entries: the next one grows it
  t.insert(ip(10, 3, 0, 1), mac(1).b, 80);
  EXPECT_EQ(t.capacity(), 1024);
}

TEST(ScanTable, MatchingRuleAmongDevicesAtOneAddress) {
  ScanTable t;
  std::uint32_t a = ip(10, 0, 0, 1);
  t.insert(a, mac(1).b, 80);
  t.insert(a, mac(2).b, 80);
  // 0 is a valid position among the answers, so it marks the binary answer as present.
  t.entry(1).binaryAnswer = 0;  // entry 1 waits for its XML answer
  // Port 8080 for MAC 1: entry 0 has no binary answer, so no match; a third entry.
  auto r = t.insert(a, mac(1).b, 8080);
  EXPECT_TRUE(r.created);
  EXPECT_EQ(r.entryIndex, 2);
  // Port 8080 for MAC 2 joins entry 1, which takes the port.
  r = t.insert(a, mac(2).b, 8080);
  EXPECT_FALSE(r.created);
  EXPECT_EQ(r.entryIndex, 1);
  EXPECT_EQ(t.entry(1).httpPort, 8080);
  // Once an XML answer joined, port 80 no longer matches a changed port.
  t.entry(1).xmlAnswer = 1;
  EXPECT_TRUE(t.insert(a, mac(2).b, 8081).created);
  // A different address with the same MAC is another entry with index 0.
  r = t.insert(ip(10, 0, 0, 2), mac(1).b, 80);
  EXPECT_TRUE(r.created);
  EXPECT_EQ(r.entryIndex, 0);
}

}  // namespace

namespace {

// A host that answers with one address and ever new MACs (binary and XML alike): the table
// stops at its limit, the answers' bytes at theirs, and what was turned away is counted.
TEST(ScanCollector, LimitsTurnAwayAndCountAFloodOfMadeUpDevices) {
  ScanCollector entries(kId, {100, ScanCollector::kDefaultMaxAnswerBytes});
  const std::uint32_t a = ip(10, 0, 0, 9);
  // The loop index goes into the MAC, so each of the 120 answers is a new device. The first 100
  // fill the table, the other 20 are refused.
  for (int i = 0; i < 120; ++i) {
    auto d = i % 2 ? xmlAnswer(mac(i & 0xFF, i >> 8 | 0x10), a)
                   : binaryAnswer(kId, mac(i & 0xFF, i >> 8 | 0x10), a);
    auto r = entries.accept(d.data(), static_cast<int>(d.size()), kKeepAll);
    EXPECT_EQ(r.outcome == Outcome::TurnedAway, i >= 100) << i;
  }
  EXPECT_EQ(entries.table().count(), 100);
  EXPECT_EQ(entries.turnedAway(), 20u);
  // All devices share one address, so the last index there equals the last row.
  EXPECT_EQ(entries.table().entry(99).entryIndex, 99);
  // A device already in the table still joins its entry at the limit.
  auto known = xmlAnswer(mac(0, 0x10), a, 80);
  EXPECT_EQ(entries.accept(known.data(), static_cast<int>(known.size()), kKeepAll).outcome,
            Outcome::XmlJoined);

  const auto xml = xmlAnswer(mac(1), a);
  // MAC texts have a fixed width, so the five answers are equally long: three fill the byte limit
  // exactly and are still accepted, the other two are refused.
  ScanCollector bytes(kId, {1000, 3 * xml.size()});
  for (int i = 0; i < 5; ++i) {
    auto d = xmlAnswer(mac(i + 1), a);
    bytes.accept(d.data(), static_cast<int>(d.size()), kKeepAll);
  }
  EXPECT_EQ(bytes.answers().size(), 3u);
  EXPECT_EQ(bytes.turnedAway(), 2u);
}

}  // namespace
