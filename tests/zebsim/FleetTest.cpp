// Fleets: generated devices, fleet files with defaults and per-device keys, and the
// refusal of what a fleet file cannot mean.
#include <gtest/gtest.h>

#include <fstream>

#include "tools/zebsim/Fleet.h"

using namespace zebsim;
using nlohmann::json;

TEST(Fleet, GeneratedDevicesHaveConsecutiveAddressesAndMacs) {
  FleetRecipe recipe;
  recipe.count = 300;
  auto fleet = generateFleet(recipe);
  ASSERT_EQ(fleet.size(), 300u);
  EXPECT_EQ(formatIp(fleet[0].ip), "10.77.1.1");
  EXPECT_EQ(formatIp(fleet[299].ip), "10.77.2.44");
  EXPECT_EQ(formatMac(fleet[0].mac), "02-4c-56-00-00-01");
  EXPECT_EQ(formatMac(fleet[299].mac), "02-4c-56-00-01-2c");
  EXPECT_EQ(formatIp(fleet[0].mask), "255.255.0.0");
  EXPECT_EQ(fleet[0].name, "Camera 0001");
  EXPECT_EQ(fleet[2].name, "Encoder 0003");
  for (const auto& d : fleet) EXPECT_TRUE(d.sameSubnet(0x0A4D0001)) << d.name;  // the lab's client
}

// Generated devices come first in the result: indexes 0 and 1 are from "generate", 2 and 3 are the
// listed ones in file order.
TEST(Fleet, FileWithDefaultsGeneratedAndListedDevices) {
  std::string error;
  auto fleet = loadFleet(json::parse(R"({
        "defaults": {"password": "s3cret", "keepalive_ms": 0},
        "generate": {"count": 2, "first_ip": "192.168.5.10", "prefix": 24, "gateway": "192.168.5.1"},
        "devices": [
            {"name": "Plain", "challenge": false, "mac": "02:aa:bb:cc:dd:ee", "ip": "10.77.9.9",
             "answers": "xml", "faults": [{"command": "0x00241431", "kind": "error", "code": "0x70", "times": 1}]},
            {"serial": "fcfc0100:00000001", "lines": null, "extra_xml": {"unitLocation": "Hall"}}
        ]})"),
                         error);
  ASSERT_TRUE(fleet) << error;
  ASSERT_EQ(fleet->size(), 4u);
  EXPECT_EQ(formatIp((*fleet)[1].ip), "192.168.5.11");
  EXPECT_EQ(formatIp((*fleet)[1].gateway), "192.168.5.1");
  // No device sets these two keys itself, so the values from "defaults" must reach generated and
  // listed devices alike.
  for (const auto& d : *fleet) {
    EXPECT_EQ(d.password, "s3cret");
    EXPECT_EQ(d.keepAliveMs, 0);
  }
  const Device& plain = (*fleet)[2];
  EXPECT_EQ(plain.name, "Plain");
  EXPECT_FALSE(plain.challenge);
  EXPECT_EQ(formatMac(plain.mac), "02-aa-bb-cc-dd-ee");
  EXPECT_EQ(plain.answers, AnswerSet::Xml);
  ASSERT_EQ(plain.faults.size(), 1u);
  // The file gives the command as a hex string; it must arrive as a number, like the error code
  // below.
  EXPECT_EQ(*plain.faults[0].command, 0x00241431u);
  EXPECT_EQ(plain.faults[0].code, 0x70);
  EXPECT_EQ(plain.faults[0].times, 1);
  const Device& last = (*fleet)[3];
  EXPECT_EQ(last.serialHigh, 0xFCFC0100u);
  // The type number 0xFC has its upper four bits set, so the subtype comes from bits 15-8 of
  // 0xFCFC0100, which are 0x01.
  EXPECT_EQ(last.deviceSubType(), 0x01);
  EXPECT_FALSE(last.lines);
  EXPECT_EQ(last.extraXml.at("unitLocation"), "Hall");
  EXPECT_NE((*fleet)[3].mac, (*fleet)[0].mac);  // listed devices do not reuse generated MACs
}

// Each text is well-formed JSON, so json::parse does not throw and the refusal has to come from
// loadFleet.
TEST(Fleet, RefusesWhatItCannotMean) {
  const char* bad[] = {
      R"({"devices": [{"nmae": "typo"}]})",
      R"({"devices": [{"ip": "10.0.0.256"}]})",
      R"({"devices": [{"mac": "02-00-00-00-00"}]})",
      R"({"devices": [{"http_port": 0}]})",
      R"({"devices": [{"answers": "some"}]})",
      R"({"devices": [{"faults": [{"kind": "explode"}]}]})",
      R"({"devices": [{"faults": [{"kind": "error", "colour": 1}]}]})",
      R"({"devices": {"name": "not a list"}})",
      R"({"generate": {"count": 10001}})",
      R"({"generate": {"count": 1, "first_ip": "x"}})",
      R"({"fleet": []})",
      R"([])",
  };
  for (const char* text : bad) {
    // A fresh string for each case, so that a message left from the previous one cannot satisfy
    // the check.
    std::string error;
    EXPECT_FALSE(loadFleet(json::parse(text), error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(Fleet, WrittenFleetReadsBackTheSame) {
  FleetRecipe recipe;
  recipe.count = 4;
  auto fleet = generateFleet(recipe);
  // Devices 1 to 3 get settings of their own, so the round trip covers more than what
  // generateFleet fills in.
  fleet[1].faults.push_back({0x00241431u, ZebFault::Kind::Delay, 0xFF, 2500, 2});
  fleet[2].answers = AnswerSet::Xml;
  fleet[2].broadcast = BroadcastMode::Always;
  fleet[3].lines.reset();
  fleet[3].extraXml["unitLocation"] = "Hall";
  json file = {{"devices", json::array()}};
  for (const auto& d : fleet) file["devices"].push_back(deviceToJson(d));
  std::string error;
  // Going through dump and parse tests real JSON text, as a file on disk would hold it.
  auto back = loadFleet(json::parse(file.dump()), error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->size(), fleet.size());
  // Devices are compared by their JSON form, so the check covers the fields that deviceToJson
  // writes.
  for (size_t i = 0; i < fleet.size(); ++i)
    EXPECT_EQ(deviceToJson((*back)[i]), deviceToJson(fleet[i])) << i;
}

TEST(Fleet, ShippedFleetFilesLoad) {
  std::string files = ZEBSIM_FLEET_FILES;
  // The list is separated by colons. For "a.json:b.json" start goes 0, 7, 14; the last piece has
  // no colon, so its end is the size 13, and 14 ends the loop.
  for (size_t start = 0; start < files.size();) {
    size_t end = files.find(':', start);
    if (end == std::string::npos) end = files.size();
    std::string path = files.substr(start, end - start);
    start = end + 1;
    std::ifstream in(path);
    // Checked before parsing, because json::parse throws on a stream that gives no input.
    ASSERT_TRUE(in) << path;
    std::string error;
    auto fleet = loadFleet(json::parse(in), error);
    ASSERT_TRUE(fleet) << path << ": " << error;
    EXPECT_FALSE(fleet->empty()) << path;
  }
}
