// Site files, the handover report and the comparison with an earlier visit, without a network.
#include <gtest/gtest.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "source/src/devices/DeviceList.h"

#include "source/src/site/SiteChanges.h"
#include "source/src/site/SiteFile.h"
#include "source/src/site/SiteRecord.h"
#include "source/src/site/SiteReport.h"
#include "tests/devices/FakeScan.h"

namespace lanvo {
namespace {

// Builds a device from the four values the tests vary. Type, mask, serial and class are the same
// for every device made here, so a comparison cannot tell two of them apart by serial. The
// protocols and the last run keep the defaults of SiteDevice, and the tests below expect a device
// without set protocols to read as ZEB+.
SiteDevice dev(const char* name, const char* mac, const char* ip,
               const char* firmware = "01.23.06") {
  SiteDevice d;
  d.name = name;
  d.type = "NVX Dome 2100";
  d.mac = mac;
  d.ip = ip;
  d.firmware = firmware;
  d.mask = "255.255.0.0";
  d.serial = "05000107:06500123";
  d.deviceClass = 2;
  return d;
}

// The texts are chosen to be awkward: quotes and angle brackets in the title, markup in one name,
// UTF-8 in another. The figures matter as well: two devices of one type, one of another and a
// single failed run are what the summary checks count, so a device added here changes the expected
// numbers in several tests.
Site sampleSite() {
  Site s;
  s.title = "Depot \"north\" <2>";
  s.date = "2026-11-02";
  s.created = "2026-11-02 14:03:11";
  s.pcAddress = "10.77.0.100";
  s.devices = {dev("Gate", "02-4c-56-00-00-01", "10.77.1.1"),
               dev("<script>alert(1)</script> & Co", "02-4c-56-00-00-02", "10.77.1.2"),
               dev("T\xC3\xBCr", "02-4c-56-00-00-03", "10.77.1.3")};
  s.devices[2].type = "NVX Encoder 8";
  // The four values are known, done, reason and time. The third device gets no run at all, which
  // must not count as a failure.
  s.devices[0].lastRun = {true, true, "", "2026-11-02 13:58:40"};
  s.devices[1].lastRun = {true, false, "login refused", "2026-11-02 13:58:40"};
  return s;
}

// Compares field by field so that a failure names the field that differs. A field added to
// SiteDevice has to be added here too, or the round-trip tests will not notice when it is lost.
void expectSameDevices(const std::vector<SiteDevice>& a, const std::vector<SiteDevice>& b) {
  // The size check comes first because the loop indexes both lists by the length of the first. In
  // a helper, ASSERT leaves only the helper; the calling test goes on.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].type, b[i].type);
    EXPECT_EQ(a[i].mac, b[i].mac);
    EXPECT_EQ(a[i].serial, b[i].serial);
    EXPECT_EQ(a[i].firmware, b[i].firmware);
    EXPECT_EQ(a[i].ip, b[i].ip);
    EXPECT_EQ(a[i].mask, b[i].mask);
    EXPECT_EQ(a[i].deviceClass, b[i].deviceClass);
    EXPECT_EQ(a[i].protocols, b[i].protocols);
    EXPECT_EQ(a[i].lastRun.known, b[i].lastRun.known);
    EXPECT_EQ(a[i].lastRun.done, b[i].lastRun.done);
    EXPECT_EQ(a[i].lastRun.reason, b[i].lastRun.reason);
    EXPECT_EQ(a[i].lastRun.time, b[i].lastRun.time);
  }
}

// Writes the sample to text, reads it back and compares the two, so the quotes in the title and
// the UTF-8 name pass through the JSON escaping both ways. The figures are searched as literal
// text, which also fixes the spacing after the colon.
TEST(SiteFile, ReadsBackWhatItWrites) {
  const Site s = sampleSite();
  const std::string text = siteJson(s);
  const SiteRead r = readSiteText(text);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_FALSE(r.fromScan);
  EXPECT_EQ(r.site.title, s.title);
  EXPECT_EQ(r.site.date, s.date);
  EXPECT_EQ(r.site.created, s.created);
  EXPECT_EQ(r.site.pcAddress, s.pcAddress);
  expectSameDevices(r.site.devices, s.devices);
  // The summary is part of the file for readers that only want the figures.
  EXPECT_NE(text.find("\"failures\": 1"), std::string::npos) << text;
  EXPECT_NE(text.find("\"version\": 1"), std::string::npos) << text;
}

// A site of every kind of device: ZEB+ only, ZEB+ and ONVIF, ONVIF only with a known MAC and
// ONVIF only behind a router (no MAC).
Site mixedSite() {
  // The tests rely on the order built here: 0 to 2 are the sample's devices, the last of them now
  // with both protocols, 3 is Lobby and 4 is Car park.
  Site s = sampleSite();
  s.devices[2].protocols = kSiteZeb | kSiteOnvif;
  SiteDevice onvif = dev("Lobby", "02-4c-56-00-00-31", "10.77.2.1", "");
  onvif.type = "IPC-B";
  onvif.serial = onvif.mask = "";
  onvif.deviceClass = 0;
  onvif.protocols = kSiteOnvif;
  // push_back stores a copy, so the same object can be changed below and added again as the second
  // ONVIF device. Both keep the type IPC-B, which the report test counts as 2.
  s.devices.push_back(onvif);
  onvif.name = "Car park";
  onvif.mac = kUnknownMac;
  onvif.ip = "10.88.0.5";
  s.devices.push_back(onvif);
  return s;
}

TEST(SiteFile, OnvifDevicesKeepTheirProtocolsAndOlderFilesReadAsZeb) {
  const std::string text = siteJson(mixedSite());
  // The search text includes the line breaks and the indentation of one space per level, so a
  // change to the writer's layout fails here even if the JSON means the same.
  EXPECT_NE(text.find("\"protocols\": [\n    \"zeb+\",\n    \"onvif\"\n   ]"), std::string::npos)
      << text;
  const SiteRead r = readSiteText(text);
  ASSERT_TRUE(r.ok()) << r.error;
  expectSameDevices(r.site.devices, mixedSite().devices);

  // A file without "protocols" (written before ONVIF) lists ZEB+ devices; tokens this reader
  // does not know are left out; anything but a list is refused.
  const struct {
    // Starts with a comma because it is spliced in directly after the "mac" member; an empty text
    // leaves the object with its MAC alone.
    const char* protocols;  // the member's text, "" for none
    // The protocol bits expected after reading. The value is not looked at in the row that expects
    // an error.
    std::uint8_t expected;
    const char* error;
  } cases[] = {
      {"", kSiteZeb, ""},
      {", \"protocols\": null", kSiteZeb, ""},
      {", \"protocols\": [\"onvif\", \"sip\"]", kSiteOnvif, ""},
      {", \"protocols\": [\"sip\"]", kSiteZeb, ""},
      {", \"protocols\": [\"onvif\", \"zeb+\"]", kSiteZeb | kSiteOnvif, ""},
      {", \"protocols\": \"onvif\"", 0, "device 1: \"protocols\" is not a list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protocols);
    // A list in which no token is known ends up like a missing list: ["sip"] gives ZEB+, while
    // ["onvif", "sip"] keeps ONVIF alone.
    const SiteRead old = readSiteText(
        std::string("{\"format\": \"lanvo-site\", \"version\": 1, \"devices\": [{\"mac\": "
                    "\"02-4c-56-00-00-01\"") +
        c.protocols + "}]}");
    EXPECT_EQ(old.error, c.error);
    // A refused text has no device to look at, so the protocols are compared only after a
    // successful read.
    if (old.ok()) {
      ASSERT_EQ(old.site.devices.size(), 1u);
      EXPECT_EQ(old.site.devices[0].protocols, c.expected);
    }
  }
  // No MAC is known only of an ONVIF-only device.
  for (const char* protocols : {"", ", \"protocols\": [\"zeb+\", \"onvif\"]"}) {
    // The all-zero MAC is refused in both rounds, since a missing list counts as ZEB+ and the
    // second list names ZEB+ beside ONVIF. The ONVIF-only scan row below carries the same MAC and
    // is accepted.
    const SiteRead zero = readSiteText(
        std::string("{\"format\": \"lanvo-site\", \"version\": 1, \"devices\": [{\"mac\": "
                    "\"00-00-00-00-00-00\"") +
        protocols + "}]}");
    EXPECT_EQ(zero.error, "device 1: '00-00-00-00-00-00' is not a MAC address") << protocols;
  }
  // The scan command's JSON after --onvif.
  const SiteRead scan = readSiteText(
      "[{\"name\": \"Car park\", \"type\": \"IPC-B\", \"currentIp\": \"10.88.0.5\", \"mac\": "
      "\"00-00-00-00-00-00\", \"version\": \"\", \"deviceClass\": 0, \"protocols\": "
      "[\"onvif\"]}]");
  ASSERT_TRUE(scan.ok()) << scan.error;
  ASSERT_EQ(scan.site.devices.size(), 1u);
  EXPECT_EQ(scan.site.devices[0].protocols, kSiteOnvif);
  EXPECT_EQ(siteKey(scan.site.devices[0]), "ip 10.88.0.5");
}

TEST(SiteFile, ReadsTheScanCommandsJsonAndSkipsRowsMarkedMissing) {
  // A bare array at the top is what marks the text as a scan's output. Its rows use other names
  // than a site file: "currentIp" becomes the address and "version" the firmware. Of the three
  // rows, the one whose "changes" hold "missing" is dropped, while "new" does not exclude a row,
  // so New ends up at index 1.
  const SiteRead r = readSiteText(
      "[\n  {\"name\": \"Gate\", \"type\": \"NVX Dome 2100\", \"currentIp\": \"10.77.1.1\", "
      "\"mac\": \"02-4c-56-00-00-01\", \"version\": \"01.23.06\", \"httpPort\": 80, "
      "\"httpsPort\": 443, \"zebPort\": 1756, \"deviceClass\": 2},\n"
      "  {\"name\": \"Old\", \"type\": \"T\", \"currentIp\": \"10.77.1.9\", \"mac\": "
      "\"02-4c-56-00-00-09\", \"version\": \"\", \"deviceClass\": 2, \"changes\": [\"missing\"]},\n"
      "  {\"name\": \"New\", \"type\": \"T\", \"currentIp\": \"10.77.1.8\", \"mac\": "
      "\"02:4C:56:00:00:08\", \"version\": \"\", \"deviceClass\": 1, \"changes\": [\"new\"]}\n]\n");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.fromScan);
  ASSERT_EQ(r.site.devices.size(), 2u);
  EXPECT_EQ(r.site.devices[0].ip, "10.77.1.1");
  EXPECT_EQ(r.site.devices[0].firmware, "01.23.06");
  EXPECT_EQ(r.site.devices[1].mac, "02-4c-56-00-00-08");  // one spelling of MACs
  EXPECT_EQ(r.site.devices[1].deviceClass, 1);
}

TEST(SiteFile, RefusesWhatIsNoSiteWithTheReason) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The rows also fix which problem is reported first: {"devices": []} lacks both the format and
  // the version, and the message is about the format. Devices are numbered from 1, so a bad second
  // entry is "device 2". The control character in its MAC appears as "?" in the message.
  const Case cases[] = {
      {"", "the file is not JSON"},
      {"{\"format\": \"lanvo-site\", \"version\": 1, \"devices\": [", "the file is not JSON"},
      {"42", "not a site file nor a scan's JSON output"},
      {"{\"devices\": []}", "not a site file (no \"format\": \"lanvo-site\")"},
      {"{\"format\": \"lanvo-site\", \"devices\": []}", "the site file has no version"},
      {"{\"format\": \"lanvo-site\", \"version\": 2, \"devices\": []}",
       "the site file's version 2 is not known to this Lanvo (it reads version 1)"},
      {"{\"format\": \"lanvo-site\", \"version\": 1}", "the site file has no list of devices"},
      {"{\"format\": \"lanvo-site\", \"version\": 1, \"devices\": [{\"mac\": "
       "\"02-4c-56-00-00-01\"},"
       " {\"mac\": \"zz\\u0001\"}]}",
       "device 2: 'zz?' is not a MAC address"},
      {"{\"format\": \"lanvo-site\", \"version\": 1, \"devices\": [{\"mac\": "
       "\"02-4c-56-00-00-01\", \"name\": 5}]}",
       "device 1: \"name\" is not a text"},
      {"[{\"mac\": \"00-00-00-00-00-00\"}]", "device 1: '00-00-00-00-00-00' is not a MAC address"},
      {"[3]", "device 1 is not an object"},
  };
  for (const Case& c : cases) EXPECT_EQ(readSiteText(c.text).error, c.error) << c.text;
}

TEST(SiteFile, FilesAreReadWithinBoundsAndAScansOutputTakesTheFilesDay) {
  // The process id in the folder name keeps test processes running at the same time out of each
  // other's files.
  const std::string dir = ::testing::TempDir() + "site-read-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  EXPECT_EQ(readSiteFile(dir + "/none.json").error,
            "cannot read the site file " + dir + "/none.json");
  EXPECT_EQ(readSiteFile(dir).error, "the site file " + dir + " is not a regular file");
  const std::string scan = dir + "/scan.json";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is read.
  std::ofstream(scan) << "[]\n";
  const SiteRead r = readSiteFile(scan);
  ASSERT_TRUE(r.ok()) << r.error;
  // A scan's output holds no date of its own. The file was written a moment ago, so its day is
  // today in local time.
  EXPECT_EQ(r.site.date, localDate(std::time(nullptr)));
  const std::string bad = dir + "/bad.json";
  std::ofstream(bad) << "{";
  // Problems found in the content are those of readSiteText with the path put in front, so the
  // user sees which file is meant.
  EXPECT_EQ(readSiteFile(bad).error, bad + ": the file is not JSON");
  std::filesystem::remove_all(dir);
}

TEST(SiteReport, EveryTextIsEscapedAndNothingIsFetched) {
  const std::string html = siteReportHtml(sampleSite());
  // Not even the start of a script tag may occur, so the report itself has to do without scripts
  // as well. The next check shows that the name is still there, in escaped form.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; Co"), std::string::npos);
  EXPECT_NE(html.find("<title>Depot &quot;north&quot; &lt;2&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find("T\xC3\xBCr"), std::string::npos);
  // These texts may not occur anywhere in the page, styles and visible text included. A link or a
  // web font added to the report would fail here.
  for (const char* external : {"src=", "href=", "url(", "@import", "http:", "https:"})
    EXPECT_EQ(html.find(external), std::string::npos) << external;
  // The summary: devices per type and the failures of the last run.
  EXPECT_NE(html.find("<td>NVX Dome 2100</td><td class=\"n\">2</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>NVX Encoder 8</td><td class=\"n\">1</td>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"n failed\">1</td>"), std::string::npos);
  // The cell of a failed run holds the word, the reason and the time in this order, the time being
  // that of the run and not of the report.
  EXPECT_NE(html.find("<td><span class=\"failed\">failed</span><br>login refused<br><span "
                      "class=\"code\">2026-11-02 13:58:40</span></td>"),
            std::string::npos)
      << html;
  // Three kinds of replacement in one text: the control byte becomes "?", the apostrophe a numeric
  // entity, and the byte FF, which is not valid UTF-8, becomes U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(htmlEscaped("a\x01'b\xFF"), "a?&#39;b\xEF\xBF\xBD");
}

TEST(SiteReport, OnvifDevicesShowTheirProtocolsAndAnUnknownMac) {
  const std::string html = siteReportHtml(mixedSite());
  EXPECT_NE(html.find("<th>Type<br>Protocol</th>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td>NVX Dome 2100<br>ZEB+</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>NVX Encoder 8<br>ZEB+, ONVIF</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>Car park</td><td>IPC-B<br>ONVIF</td><td class=\"code\">unknown</td>"),
            std::string::npos);
  // Three, because the encoder with both protocols counts beside Lobby and Car park.
  EXPECT_NE(html.find("<tr><th>ONVIF devices</th><td class=\"n\">3</td></tr>"), std::string::npos);
  EXPECT_NE(html.find("<td>IPC-B</td><td class=\"n\">2</td>"), std::string::npos);
  // A site of ZEB+ devices reads as it did before ONVIF.
  const std::string zeb = siteReportHtml(sampleSite());
  // The protocol line and heading appear only once a site has an ONVIF device, so a plain ZEB+
  // site must show none of these words.
  for (const char* onvif : {"Protocol", "ONVIF", "ZEB+"})
    EXPECT_EQ(zeb.find(onvif), std::string::npos) << onvif;
}

// The site taken from the list: each row's protocols, and no ZEB+ version for an ONVIF device.
TEST(SiteRecord, TheListsOnvifRowsAreDevicesOfTheSite) {
  // Declared before the list because the list's callbacks hold a reference to it; it therefore
  // also outlives the list.
  test::FakeScan scan;
  test::FakeDevice gate;
  gate.ip = "10.77.1.1";
  gate.mac = "02-4c-56-00-00-01";
  gate.unitName = "Gate";
  // A copy of the first device, so the two differ only in address, MAC and name.
  test::FakeDevice hall = gate;
  hall.ip = "10.77.1.2";
  hall.mac = "02-4c-56-00-00-02";
  hall.unitName = "Hall";
  scan.texts = {test::deviceXml(gate), test::deviceXml(hall)};
  const auto onvif = [](const char* ip, const char* mac, const char* name) {
    zebplus::types::OnvifDevice d;
    d.endpoint = std::string("urn:uuid:") + name;
    d.name = name;
    d.hardware = "IPC-B";
    inet_pton(AF_INET, ip, &d.address);
    d.sender = d.address;
    // A null MAC leaves the field unset, as for a device whose MAC could not be learned; Car park
    // below is built that way.
    if (mac != nullptr) d.mac = MacAddress::fromText(mac).bytes();
    return d;
  };
  // Hall has the MAC and address of a device in the ZEB+ scan and must be merged into that row.
  // Two ZEB+ and three ONVIF answers therefore give 2 + 3 - 1 = 4 devices.
  scan.onvif = {onvif("10.77.1.2", "02-4c-56-00-00-02", "Hall"),
                onvif("10.77.2.1", "02-4c-56-00-00-31", "Lobby"),
                onvif("10.88.0.5", nullptr, "Car park")};
  DeviceList list(
      [] {
        return LocalAdapter{IpAddress("10.77.0.100"), MacAddress()};
      },
      [&](int i, char* b, int l) { return scan.read(i, b, l); }, [&] { return scan.onvif; });
  list.rebuildFromScan();
  const Site site = siteOf(list, nullptr, "", {}, 0);
  ASSERT_EQ(site.devices.size(), 4u);
  // The return type is written out so that the lambda returns a reference into the site and not a
  // copy. If the name is not found, the test is marked failed and the first device returned, which
  // exists because the size was asserted before.
  const auto byName = [&](const char* name) -> const SiteDevice& {
    for (const SiteDevice& d : site.devices)
      if (d.name == name) return d;
    ADD_FAILURE() << "no " << name;
    return site.devices[0];
  };
  EXPECT_EQ(byName("Gate").protocols, kSiteZeb);
  EXPECT_EQ(byName("Hall").protocols, kSiteZeb | kSiteOnvif);
  // The merged row keeps the firmware from its ZEB+ answer, whereas Lobby, known through ONVIF
  // alone, has none.
  EXPECT_FALSE(byName("Hall").firmware.empty());
  EXPECT_EQ(byName("Lobby").protocols, kSiteOnvif);
  EXPECT_EQ(byName("Lobby").mac, "02-4c-56-00-00-31");
  EXPECT_EQ(byName("Lobby").type, "IPC-B");
  EXPECT_EQ(byName("Lobby").firmware, "");
  EXPECT_EQ(byName("Car park").mac, kUnknownMac);
  EXPECT_EQ(byName("Car park").ip, "10.88.0.5");
}

TEST(SiteRecord, BothFilesAreWrittenWholeBesideEachOther) {
  // An ending of .html or .htm is exchanged for .json, and a path without one gets .json added. In
  // "/x/.html" the ending is the whole file name, so it is kept and the result is "/x/.html.json".
  EXPECT_EQ(siteFilePathFor("/x/site.html"), "/x/site.json");
  EXPECT_EQ(siteFilePathFor("/x/site.htm"), "/x/site.json");
  EXPECT_EQ(siteFilePathFor("/x/site"), "/x/site.json");
  EXPECT_EQ(siteFilePathFor("/x/.html"), "/x/.html.json");

  const std::string dir = ::testing::TempDir() + "site-write-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const SiteWritten w = writeSiteFiles(dir + "/report.html", sampleSite());
  ASSERT_TRUE(w.ok) << w.error;
  std::stringstream html, json;
  html << std::ifstream(w.reportPath).rdbuf();
  json << std::ifstream(w.sitePath).rdbuf();
  EXPECT_EQ(html.str(), siteReportHtml(sampleSite()));
  EXPECT_EQ(json.str(), siteJson(sampleSite()));
  // Counts the entries of the folder: the report and the site file make 2, so a leftover temporary
  // file would give 3.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2) << "no temporary left";
  // A folder that is not there: nothing written, the reason given.
  const SiteWritten missing = writeSiteFiles(dir + "/no/report.html", sampleSite());
  EXPECT_FALSE(missing.ok);
  // rfind with position 0 tests the beginning only, since the system's reason after the colon is
  // not fixed. The message names report.json although report.html was asked for.
  EXPECT_EQ(missing.error.rfind("cannot write the site file " + dir + "/no/report.json: ", 0), 0u)
      << missing.error;
  std::filesystem::remove_all(dir);
}

TEST(SiteRecord, EachDevicesNewestRunResultFromTheRunReports) {
  const std::string dir = ::testing::TempDir() + "site-runs-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  // The run's time is taken from the file name: 20261102-101500 becomes 2026-11-02 10:15:00. In
  // this first report device 01 failed and device 02 is done; the later files turn both results
  // round.
  std::ofstream(dir + "/20261102-101500.json")
      << "[\n {\"mac\": \"02-4c-56-00-00-01\", \"oldIp\": \"\", \"newIp\": \"\", \"name\": \"\", "
         "\"result\": \"failed\", \"reason\": \"no answer\"},\n {\"mac\": \"02-4c-56-00-00-02\", "
         "\"result\": \"done\", \"reason\": \"\"}\n]\n";
  // A second report of the same second and one of a later day; garbage is skipped.
  std::ofstream(dir + "/20261102-101500-2.json")
      << "[{\"mac\": \"02-4c-56-00-00-01\", \"result\": \"done\", \"reason\": \"\"}]";
  // A later day replaces the earlier result even though it is worse: device 02 goes from done to
  // failed. The newest result counts, not the best one.
  std::ofstream(dir + "/20261103-080000.json") << "[{\"mac\": \"02-4c-56-00-00-02\", \"result\": "
                                                  "\"failed\", \"reason\": \"login refused\"}]";
  // Cut off in the middle of the JSON. Although its name is the newest, it must not hide the
  // results of the older reports.
  std::ofstream(dir + "/20261104-080000.json") << "[{";
  // Valid content, but the name holds no time, so the file is not taken as a run report. Device 03
  // would otherwise make the result three entries instead of two.
  std::ofstream(dir + "/notes.json") << "[{\"mac\": \"02-4c-56-00-00-03\", \"result\": \"done\"}]";
  const auto results = lastRunResults(dir);
  ASSERT_EQ(results.size(), 2u);
  const SiteRunResult& one = results.at(MacAddress::fromText("02-4c-56-00-00-01"));
  // The "-2" report has to count as the later one. Plain sorting of the file names would put it
  // first, because "-" comes before "." in ASCII, and device 01 would then stay failed.
  EXPECT_TRUE(one.done);
  EXPECT_EQ(one.time, "2026-11-02 10:15:00");
  const SiteRunResult& two = results.at(MacAddress::fromText("02-4c-56-00-00-02"));
  EXPECT_FALSE(two.done);
  EXPECT_EQ(two.reason, "login refused");
  EXPECT_EQ(two.time, "2026-11-03 08:00:00");
  // A folder that does not exist means no results, not an error.
  EXPECT_TRUE(lastRunResults(dir + "/none").empty());
  std::filesystem::remove_all(dir);
}

TEST(SiteChanges, MarksEachDeviceAgainstTheSavedSite) {
  Site saved;
  saved.date = "2026-11-02";
  saved.devices = {
      dev("Gate", "02-4c-56-00-00-01", "10.77.1.1"), dev("Hall", "02-4c-56-00-00-02", "10.77.1.2"),
      dev("Yard", "02-4c-56-00-00-03", "10.77.1.3"), dev("Dock", "02-4c-56-00-00-04", "10.77.1.4"),
      dev("Roof", "02-4c-56-00-00-05", "10.77.1.5"), dev("Lift", "02-4c-56-00-00-06", "10.77.1.6")};
  const std::vector<SiteDevice> today = {
      dev("Gate", "02-4c-56-00-00-01", "10.77.1.1"),                 // unchanged
      dev("Hall", "02-4c-56-00-00-02", "10.77.1.22"),                // moved
      dev("Yard 2", "02-4c-56-00-00-03", "10.77.1.33", "01.24.00"),  // moved, renamed, firmware
      dev("Dock", "02-4c-56-00-00-04", "10.77.1.4", "01.24.00"),     // firmware
      dev("Roof", "02-4c-56-00-00-15", "10.77.1.5"),                 // replaces Roof
      dev("Cam", "02-4c-56-00-00-07", "10.77.1.7"),                  // new
  };                                                                 // Lift is missing
  // Devices are paired by MAC first, which is why Yard 2 is still Yard despite a new name, address
  // and firmware. The new MAC ending in 15 has the name and address of Roof, whose own MAC is
  // gone, so it counts as its replacement.
  const SiteComparison c = compareSites(saved, today);
  // Zero stands for no change.
  EXPECT_EQ(c.changesOf("02-4c-56-00-00-01"), 0);
  EXPECT_EQ(changeTokens(c.changesOf("02-4c-56-00-00-02")), std::vector<std::string>{"moved"});
  EXPECT_EQ(changeTokens(c.changesOf("02-4c-56-00-00-03")),
            (std::vector<std::string>{"moved", "renamed", "firmware"}));
  EXPECT_EQ(changeWords(c.changesOf("02-4c-56-00-00-03")), "moved, renamed, firmware changed");
  EXPECT_EQ(changeWords(c.changesOf("02-4c-56-00-00-04")), "firmware changed");
  EXPECT_EQ(changeTokens(c.changesOf("02-4c-56-00-00-15")), std::vector<std::string>{"replaced"});
  EXPECT_EQ(changeTokens(c.changesOf("02-4c-56-00-00-07")), std::vector<std::string>{"new"});
  ASSERT_EQ(c.missing.size(), 1u) << "the replaced device is not missing as well";
  EXPECT_EQ(c.missing[0].name, "Lift");
  // Counts marks, not devices: Yard 2 adds one each to moved, renamed and firmware changed. With
  // Hall that gives 2 moved, and with Dock 2 firmware changed.
  EXPECT_EQ(
      comparisonSummary(c),
      "Since 2026-11-02: 1 new, 1 missing, 2 moved, 1 renamed, 2 firmware changed, 1 replaced");

  // Two newcomers at one gone device's place: one replaces it, the other is new.
  const SiteComparison twice = compareSites(saved, {dev("Lift", "02-4c-56-00-00-16", "10.77.1.6"),
                                                    dev("Lift", "02-4c-56-00-00-26", "10.77.1.6")});
  // The gone Lift is used up by the first newcomer in the list; the second has nothing left to
  // replace and is new.
  EXPECT_EQ(twice.changesOf("02-4c-56-00-00-16"), kChangeReplaced);
  EXPECT_EQ(twice.changesOf("02-4c-56-00-00-26"), kChangeNew);
  EXPECT_EQ(comparisonSummary(compareSites(saved, saved.devices)), "Since 2026-11-02: no changes");
}

// ONVIF devices are matched by MAC like any device; one whose MAC is not known by its address,
// so that two of them are never one device. After a scan without ONVIF the saved ONVIF-only
// devices are not missing: no one looked for them.
TEST(SiteChanges, OnvifDevicesWithoutAMacAreMatchedByTheirAddress) {
  // With the device added below the indexes are 0 to 2 for the sample's devices, 3 Lobby, 4 Car
  // park and 5 Car park 2. The changes to today's copy depend on this order.
  Site saved = mixedSite();
  saved.date = "2026-11-02";
  SiteDevice other = saved.devices.back();  // "Car park", no MAC, 10.88.0.5
  other.name = "Car park 2";
  other.ip = "10.88.0.6";
  saved.devices.push_back(other);

  std::vector<SiteDevice> today = saved.devices;
  today[3].ip = "10.77.2.9";     // Lobby (known MAC): moved
  today[4].name = "Car park A";  // renamed, at its address
  today[5].ip = "10.88.0.7";     // no MAC, another address: new, and the old one missing
  const SiteComparison c = compareSites(saved, today);
  EXPECT_EQ(c.changesOf("02-4c-56-00-00-31"), kChangeMoved);
  EXPECT_EQ(c.changesOf("ip 10.88.0.5"), kChangeRenamed);
  EXPECT_EQ(c.changesOf(siteKey(today[5])), kChangeNew);
  EXPECT_EQ(c.changesOf(kUnknownMac), 0) << "devices without a MAC are not lumped together";
  ASSERT_EQ(c.missing.size(), 1u);
  EXPECT_EQ(c.missing[0].name, "Car park 2");
  EXPECT_EQ(comparisonSummary(c), "Since 2026-11-02: 1 new, 1 missing, 1 moved, 1 renamed");

  // Today's scan without ONVIF: the ZEB+ devices only, the one with both protocols among them.
  std::vector<SiteDevice> zebOnly;
  for (const SiteDevice& d : saved.devices)
    if (d.protocols & kSiteZeb) zebOnly.push_back(d);
  // Takes away the last of the three ZEB+ devices, the encoder that also speaks ONVIF, and leaves
  // two.
  zebOnly.pop_back();  // the ZEB+ and ONVIF device is gone
  // False says that today's scan did not look for ONVIF devices. The encoder is missing all the
  // same, because the ZEB+ scan should have found it; Lobby and both car parks are left out.
  const SiteComparison without = compareSites(saved, zebOnly, false);
  ASSERT_EQ(without.missing.size(), 1u);
  EXPECT_EQ(without.missing[0].name, "T\xC3\xBCr");
  // The same lists with ONVIF looked for: the encoder, Lobby, Car park and Car park 2 make 4
  // missing.
  EXPECT_EQ(comparisonSummary(compareSites(saved, zebOnly, true)), "Since 2026-11-02: 4 missing");
}

}  // namespace
}  // namespace lanvo
