/*
 * Follows a scanner's answer from raw XML text to a finished list row and pins what each step
 * gives for good, broken and missing input. DeviceDetails::fromXml turns the text into a flat map
 * of names and values, SerialNumber and deviceClassOf read meaning out of single values, and
 * DeviceEntry::fromDetails gathers the results in one entry. The common rule is that a malformed
 * value ends as an empty, zero or replaced one while the other fields stay readable. One serial
 * kind makes fromDetails return no entry at all.
 */
#include <gtest/gtest.h>

#include "source/src/devices/DeviceClass.h"
#include "source/src/devices/DeviceDetails.h"
#include "source/src/devices/DeviceEntry.h"
#include "source/src/devices/SerialNumber.h"
#include "source/src/devices/Utf8.h"
#include "tests/devices/FakeScan.h"

namespace lanvo {
namespace {

// The scan is flat and no full XML parse: nested elements land in the same map, attributes stay
// part of the name and entities are left as written. A value cut off before its end tag is dropped
// together with its name, while the pairs before it stay.
TEST(DeviceDetailsTest, FlatScanTable) {
  using M = std::map<std::wstring, std::wstring>;
  const struct {
    const char* name;
    // A std::string and not a char pointer, so that a text can hold a zero byte: the last case
    // passes length 25, which is 16 characters, the zero and 8 more. Some literals are split
    // because a following letter such as d would be read as another digit of the \x escape.
    std::string xml;
    M expected;
  } cases[] = {
      {"plain", "<root><device><a>1</a><b>two</b></device></root>",
       M{{L"a", L"1"}, {L"b", L"two"}}},
      {"no device element", "<root><a>1</a></root>", M{}},
      {"before device ignored", "<x>0</x><device><a>1</a></device>", M{{L"a", L"1"}}},
      {"later name overwrites", "<device><a>1</a><b>2</b><a>3</a></device>",
       M{{L"a", L"3"}, {L"b", L"2"}}},
      {"first child lost", "<device><a><b>1</b><c>2</c></a></device>",
       M{{L"a", L""}, {L"c", L"2"}}},
      {"attributes in name", "<device><a x=\"1\">v</a></device>", M{{L"a x=\"1\"", L"v"}}},
      {"no entity decoding", "<device><a>x &amp; y</a></device>", M{{L"a", L"x &amp; y"}}},
      {"empty and blank values", "<device><a></a><b> </b></device>", M{{L"a", L""}, {L"b", L" "}}},
      {"utf-8",
       "<device><n>Kamera S\xC3\xBC"
       "d \xE2\x82\xAC</n></device>",
       M{{L"n", L"Kamera S\u00FCd \u20AC"}}},
      {"invalid utf-8",
       "<device><n>a\xFF"
       "b\xC3</n></device>",
       M{{L"n", L"a\uFFFDb\uFFFD"}}},
      {"cut inside a value", "<device><a>1</a><b>never closed", M{{L"a", L"1"}}},
      {"cut inside a tag", "<device><a>1</a><b", M{{L"a", L"1"}}},
      {"zero byte ends the text", std::string("<device><a>1</a>\0<b>2</b>", 25), M{{L"a", L"1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole maps are compared, so a name that should have been dropped fails the case just as a
    // missing one does.
    EXPECT_EQ(DeviceDetails::fromXml(c.xml).toMap(), c.expected);
  }
}

// value works in wide text and text gives the same lookup in UTF-8. An absent name and an empty
// element both read as empty, so has is needed to tell them apart: Lines is present here without a
// value.
TEST(DeviceDetailsTest, LookupReadsMissingNamesAsEmpty) {
  DeviceDetails d =
      DeviceDetails::fromXml("<device><unitName>N\xC3\xBC</unitName><Lines></Lines></device>");
  EXPECT_EQ(d.value(L"unitName"), L"N\u00FC");
  EXPECT_EQ(d.text("unitName"), "N\xC3\xBC");
  EXPECT_EQ(d.value(L"missing"), L"");
  EXPECT_FALSE(d.has("missing"));
  EXPECT_TRUE(d.has("Lines"));
  // A lone surrogate has no valid UTF-8 form, yet looking it up must end as an ordinary miss.
  EXPECT_EQ(d.value(std::wstring(1, static_cast<wchar_t>(0xD800))), L"");
}

// Each byte of a rejected sequence becomes its own U+FFFD, so two bad bytes give two replacements
// and four give four.
TEST(Utf8Test, RejectsMalformedSequences) {
  EXPECT_EQ(utf8ToWide("\xC0\xAF"), L"\uFFFD\uFFFD");                      // overlong
  EXPECT_EQ(utf8ToWide("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");            // surrogate
  EXPECT_EQ(utf8ToWide("\xF4\x90\x80\x80"), L"\uFFFD\uFFFD\uFFFD\uFFFD");  // above U+10FFFF
  // The four bytes carry the bits 0, 0x1F, 0x18 and 0, which join to 0x1F600. Holding that in one
  // element needs a wchar_t wider than 16 bits.
  EXPECT_EQ(utf8ToWide("\xF0\x9F\x98\x80"), std::wstring(1, static_cast<wchar_t>(0x1F600)));
  EXPECT_EQ(wideToUtf8(utf8ToWide("x\xE2\x82\xAC")), "x\xE2\x82\xAC");
  // EF BF BD is U+FFFD in UTF-8, the same result as decoding the text and encoding it again.
  EXPECT_EQ(canonicalUtf8("a\xFF"), "a\xEF\xBF\xBD");
}

// Both words are hexadecimal, with or without 0x, and only a colon leads to the second one:
// "12-34" gives 0x12 and 0. An unreadable first word zeroes the second as well, while a first word
// too long for 32 bits saturates and the second is still read.
TEST(SerialNumberTest, ReadsTwoHexWords) {
  const struct {
    const char* text;
    std::uint32_t first, second;
  } cases[] = {
      {"05000100:00010203", 0x05000100, 0x00010203},
      {"0000fb00:00000001", 0x0000FB00, 1},
      {"0xFC00: 0x2a", 0xFC00, 0x2A},
      {"12", 0x12, 0},
      {"12-34", 0x12, 0},
      {"zz:34", 0, 0},
      {"", 0, 0},
      {"123456789abc:1", 0xFFFFFFFF, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SerialNumber s = SerialNumber::parse(c.text);
    EXPECT_EQ(s.first, c.first);
    EXPECT_EQ(s.second, c.second);
  }
}

// The sources are tried in order: capabilities, serial kind, then Lines. A capability text is a
// count of 8 hex digits followed by entries of type, length in bytes and value, so 00000001 0001
// 0001 02 is one entry of type 0001 with value 2. A non-zero 0002 after it turns the class into
// 4096. A result of 0 passes on to the next source. For Lines, 1 gives class 2, more gives 1, an
// unusable or zero value gives 5, and no element gives 0.
TEST(DeviceClassTest, FromCapabilitiesSerialAndLines) {
  const struct {
    const char* name;
    std::string xml;
    std::int32_t cls;
  } cases[] = {
      {"0001 = 2", "<device><deviceCapabilities>000000010001000102</deviceCapabilities></device>",
       2},
      {"0002 non-zero makes 4096",
       "<device><deviceCapabilities>00000002000100010200020001"
       "01</deviceCapabilities></device>",
       4096},
      {"0002 zero keeps 2",
       "<device><deviceCapabilities>000000020001000102000200010"
       "0</deviceCapabilities></device>",
       2},
      {"0002 before 0001 is ignored",
       "<device><deviceCapabilities>0000000200020001010001000103</deviceCapabilities></device>", 3},
      {"0002 ends the scan",
       "<device><deviceCapabilities>00000003000100010200020001000001000107</deviceCapabilities></"
       "device>",
       2},
      {"longer value",
       "<device><deviceCapabilities>00000001000100020104</deviceCapabilities></device>", 0x104},
      {"unknown type skipped by its length",
       "<device><deviceCapabilities>00000002000900030000000001000109</deviceCapabilities></device>",
       9},
      {"count used up",
       "<device><deviceCapabilities>000000010009000100000100010"
       "9</deviceCapabilities></device>",
       0},
      {"truncated entry",
       "<device><deviceCapabilities>0000000500010004</deviceCapabilities></device>", 0},
      {"huge length", "<device><deviceCapabilities>000000020003ffff</deviceCapabilities></device>",
       0},
      {"capability 0 falls through to Lines",
       "<device><deviceCapabilities>000000010001000100</deviceCapabilities><Lines>1</Lines></"
       "device>",
       2},
      {"serial kind FC",
       "<device><serialNumber>0000fc00:00000000</serialNumber><Lines>4</Lines></device>", 4},
      {"capabilities win over serial",
       "<device><serialNumber>0000fc00:0</serialNumber><deviceCapabilities>000000010001000106</"
       "deviceCapabilities></device>",
       6},
      {"many lines", "<device><Lines>4</Lines></device>", 1},
      {"one line", "<device><Lines>1</Lines></device>", 2},
      {"zero lines", "<device><Lines>0</Lines></device>", 5},
      {"empty lines", "<device><Lines></Lines></device>", 5},
      {"garbage lines", "<device><Lines>x</Lines></device>", 5},
      {"nothing", "<device><friendlyName>x</friendlyName></device>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(deviceClassOf(DeviceDetails::fromXml(c.xml)), c.cls);
  }
}

TEST(DeviceEntryTest, FillsEveryFieldFromARecordedAnswer) {
  test::FakeDevice d;
  d.ip = "10.1.2.3";
  d.mac = "00-1b-2c-3d-4e-5f";
  d.friendlyName = "Front door";
  d.serialLow = 0x00020005;
  d.zebPort = 1756;
  d.httpPort = 8080;
  d.httpsPort = 8443;
  d.unitName = "Cam \xC3\xA9";
  d.typeGui = "Dome";
  d.lines = "2";
  auto e = DeviceEntry::fromDetails(DeviceDetails::fromXml(test::deviceXml(d)));
  // The test has to stop here on failure, because the lines below dereference e.
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->checked);
  EXPECT_FALSE(e->pinned);
  EXPECT_EQ(e->name, L"Cam \u00E9");
  EXPECT_EQ(e->newName, L"");
  EXPECT_EQ(e->type, L"Dome");
  EXPECT_EQ(e->currentIp, IpAddress("10.1.2.3"));
  EXPECT_FALSE(e->newIp.isSet());
  EXPECT_EQ(e->mac.toString(), "00-1b-2c-3d-4e-5f");
  EXPECT_EQ(e->version, 0x00020005u);
  EXPECT_EQ(e->zebPort, 1756);
  EXPECT_EQ(e->httpPort, 8080);
  EXPECT_EQ(e->httpsPort, 8443);
  EXPECT_EQ(e->deviceClass, 1);
}

TEST(DeviceEntryTest, FallbacksAndMalformedValues) {
  // No unitName / deviceTypeGUI: the address text and the friendly name stand in.
  test::FakeDevice d;
  d.ip = "10.1.2.3";
  auto e = DeviceEntry::fromDetails(DeviceDetails::fromXml(test::deviceXml(d)));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, L"10.1.2.3");
  EXPECT_EQ(e->type, L"Cam");

  // Each bad value clears its own field and the entry is still made. The name keeps the address
  // text even though that text is no address. A port of 70000 cut to 16 bits would show up as
  // 4464.
  auto bad = DeviceEntry::fromDetails(DeviceDetails::fromXml(
      "<device><unitIPAddress>nowhere</unitIPAddress><physAddress>00-11</physAddress>"
      "<ZEBPort>x</ZEBPort><HTTPPort>70000</HTTPPort><HTTPSPort>-5</HTTPSPort></device>"));
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->name, L"nowhere");
  EXPECT_FALSE(bad->currentIp.isSet());
  EXPECT_TRUE(bad->mac.isZero());
  EXPECT_EQ(bad->zebPort, 0);
  EXPECT_EQ(bad->httpPort, 0);  // out of range is no port, not a wrapped one
  EXPECT_EQ(bad->httpsPort, 0);
  EXPECT_EQ(bad->version, 0u);

  // Text without a device element still yields an entry with empty fields, so a caller can't take
  // a returned entry as proof of a usable answer.
  auto empty = DeviceEntry::fromDetails(DeviceDetails::fromXml("no description"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->name, L"");
  EXPECT_EQ(empty->deviceClass, 0);
}

// The kind is the second lowest byte of the high serial word: 0x1234FC56 has kind FC whatever the
// bytes around it hold, and 0xFB000000 has kind 00 and is therefore listed.
TEST(DeviceEntryTest, KindFBIsNeverListedAndFCIsClass4) {
  test::FakeDevice d;
  d.serialHigh = 0x0000FB00;
  EXPECT_FALSE(DeviceEntry::fromDetails(DeviceDetails::fromXml(test::deviceXml(d))));
  d.serialHigh = 0x1234FC56;
  auto e = DeviceEntry::fromDetails(DeviceDetails::fromXml(test::deviceXml(d)));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->deviceClass, 4);
  d.serialHigh = 0xFB000000;  // the type byte on top is not the kind
  EXPECT_TRUE(DeviceEntry::fromDetails(DeviceDetails::fromXml(test::deviceXml(d))));
}

}  // namespace
}  // namespace lanvo
