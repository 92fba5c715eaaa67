// The device list's row order and filter, over plain entries.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "source/src/devices/EntryFilter.h"
#include "source/src/devices/EntryOrder.h"

namespace lanvo {
namespace {

DeviceEntry entry(const wchar_t* name, const wchar_t* type, const char* current, const char* next,
                  bool checked, const char* mac) {
  DeviceEntry e;
  e.name = name;
  e.type = type;
  e.currentIp = IpAddress(current);
  e.newIp = IpAddress(next);
  e.checked = checked;
  e.mac = MacAddress::fromText(mac);
  return e;
}

// Each key in both directions: a differs from b only in the key's field (and, for the
// unset cases, by having no address at all).
TEST(CompareEntries, EachKeyDecidesFirstAndDescendingNegates) {
  DeviceEntry base = entry(L"m", L"t", "10.0.0.5", "10.0.1.5", false, "00-00-00-00-00-05");
  struct Case {
    const char* what;
    int key;
    void (*makeA)(DeviceEntry&);  // a sorts before b ascending
    void (*makeB)(DeviceEntry&);
  } cases[] = {
      {"name", kKeyName, [](DeviceEntry& e) { e.name = L"B"; },
       [](DeviceEntry& e) { e.name = L"b"; }},
      {"typed name counts", kKeyName, [](DeviceEntry& e) { e.newName = L"a"; },
       [](DeviceEntry& e) { e.name = L"c"; }},
      {"type", kKeyType, [](DeviceEntry& e) { e.type = L"Dome"; },
       [](DeviceEntry& e) { e.type = L"dome"; }},
      {"current ip by bytes", kKeyCurrentIp,
       [](DeviceEntry& e) { e.currentIp = IpAddress("10.0.0.9"); },
       [](DeviceEntry& e) { e.currentIp = IpAddress("10.0.0.10"); }},
      {"new ip", kKeyNewIp, [](DeviceEntry& e) { e.newIp = IpAddress("10.0.1.2"); },
       [](DeviceEntry& e) { e.newIp = IpAddress("10.0.1.10"); }},
      {"no new ip sorts last", kKeyNewIp,
       [](DeviceEntry& e) { e.newIp = IpAddress("255.255.255.255"); },
       [](DeviceEntry& e) { e.newIp = IpAddress(); }},
      {"checked first (column 0)", kKeyChecked, [](DeviceEntry& e) { e.checked = true; },
       [](DeviceEntry&) {}},
      {"checked first (column 5)", kKeyCheckColumn, [](DeviceEntry& e) { e.checked = true; },
       [](DeviceEntry&) {}},
      {"mac bytewise", kKeyMac,
       [](DeviceEntry& e) { e.mac = MacAddress::fromText("00-00-00-00-00-7f"); },
       [](DeviceEntry& e) { e.mac = MacAddress::fromText("00-00-00-00-00-80"); }},
  };
  for (const Case& c : cases) {
    DeviceEntry a = base, b = base;
    c.makeA(a);
    c.makeB(b);
    EXPECT_EQ(compareEntries(a, b, c.key, true), -1) << c.what;
    EXPECT_EQ(compareEntries(b, a, c.key, true), 1) << c.what;
    EXPECT_EQ(compareEntries(a, b, c.key, false), 1) << c.what;
    EXPECT_EQ(compareEntries(a, a, c.key, true), 0) << c.what;
  }
}

// After the key ties: name, type, current IP, new IP, checked, MAC, the key itself left out.
// After the hidden check column only the MAC address counts.
TEST(CompareEntries, TieBreaksFollowTheFixedSequence) {
  // a is "smaller" in the MAC address only, b in every other field.
  DeviceEntry a = entry(L"z", L"z", "10.0.0.9", "10.0.1.9", false, "00-00-00-00-00-01");
  DeviceEntry b = entry(L"a", L"a", "10.0.0.1", "10.0.1.1", false, "00-00-00-00-00-02");
  EXPECT_EQ(compareEntries(a, b, kKeyCheckColumn, true), -1) << "only the MAC breaks the tie";
  EXPECT_EQ(compareEntries(a, b, kKeyCheckColumn, false), 1);
  EXPECT_EQ(compareEntries(a, b, kKeyChecked, true), 1) << "column 0 goes on with the name";

  // Peel the differing fields off one by one (key 0, where both are unchecked): each time
  // the next field of the sequence decides, the MAC address last.
  struct Step {
    const char* decides;
    void (*equalise)(DeviceEntry& a, const DeviceEntry& b);
    int result;
  } steps[] = {
      {"name", [](DeviceEntry&, const DeviceEntry&) {}, 1},
      {"type", [](DeviceEntry& x, const DeviceEntry& y) { x.name = y.name; }, 1},
      {"current ip", [](DeviceEntry& x, const DeviceEntry& y) { x.type = y.type; }, 1},
      {"new ip", [](DeviceEntry& x, const DeviceEntry& y) { x.currentIp = y.currentIp; }, 1},
      {"mac", [](DeviceEntry& x, const DeviceEntry& y) { x.newIp = y.newIp; }, -1},
      {"nothing", [](DeviceEntry& x, const DeviceEntry& y) { x.mac = y.mac; }, 0},
  };
  DeviceEntry x = a;
  for (const Step& s : steps) {
    s.equalise(x, b);
    EXPECT_EQ(compareEntries(x, b, kKeyChecked, true), s.result) << s.decides;
    EXPECT_EQ(compareEntries(x, b, kKeyChecked, false), -s.result) << s.decides;
  }

  // A key field is skipped in the tie-break: by type, equal types go on with the name.
  DeviceEntry p = entry(L"b", L"same", "10.0.0.1", "", false, "00-00-00-00-00-01");
  DeviceEntry q = entry(L"a", L"same", "10.0.0.2", "", false, "00-00-00-00-00-01");
  EXPECT_EQ(compareEntries(p, q, kKeyType, true), 1);
  EXPECT_EQ(compareEntries(p, q, kKeyCurrentIp, true), -1);
}

TEST(EntryFilter, MatchesShownTextsWithWildcardsInAnyCase) {
  DeviceEntry cam = entry(L"Lobby", L"NVX CAMera", "10.0.1.5", "", false, "00-00-00-00-00-01");
  DeviceEntry renamed =
      entry(L"Lobby", L"Encoder", "10.0.12.5", "10.0.3.4", true, "00-00-00-00-00-02");
  renamed.newName = L"Cam north";
  DeviceEntry plain =
      entry(L"Door", L"Encoder", "10.0.2.7", "10.0.3.6", false, "00-00-00-00-00-03");

  struct Case {
    const wchar_t* filter;
    bool cam, renamed, plain;
  } cases[] = {
      {L"", true, true, true},
      {L"cam", true, true, false},  // type in capitals, typed name
      {L"CAM", true, true, false},
      {L"lobby", true, false, false},     // the typed name hides the own one
      {L"10.0.?.5", true, false, false},  // ? is one character: not 10.0.12.5
      {L"10.0.*.5", true, true, false},
      {L"*.6", false, false, true},      // plain's new address
      {L"0.0.0.0", true, false, false},  // no new address reads as 0.0.0.0
      {L"00-00", false, false, false},   // the MAC address is not searched
      {L"3.4", false, true, false},      // the new address
  };
  for (const Case& c : cases) {
    EntryFilter f(c.filter);
    std::string shown(c.filter, c.filter + std::wcslen(c.filter));
    EXPECT_EQ(f.matches(cam), c.cam) << shown;
    EXPECT_EQ(f.matches(renamed), c.renamed) << shown;
    EXPECT_EQ(f.matches(plain), c.plain) << shown;
  }
}

TEST(EntryFilter, WildcardMatchIsWholeTextAndTreatsOtherCharactersLiterally) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* text;
    bool match;
  } cases[] = {
      {L"abc", L"abc", true},     {L"abc", L"abcd", false}, {L"a?c", L"abc", true},
      {L"a?c", L"ac", false},     {L"*", L"", true},        {L"a*", L"a", true},
      {L"*b*", L"aaab", true},    {L"*ab*", L"aab", true},  {L"*a*b", L"xaxbyb", true},
      {L"*a*b", L"xaxby", false}, {L"[a]", L"[a]", true},   {L"a.c", L"abc", false},
      {L"*x*", L"a*b", false},    {L"a*", L"*", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcardMatch(c.pattern, c.text), c.match)
        << std::string(c.pattern, c.pattern + std::wcslen(c.pattern)) << " / "
        << std::string(c.text, c.text + std::wcslen(c.text));
}

}  // namespace
}  // namespace lanvo
