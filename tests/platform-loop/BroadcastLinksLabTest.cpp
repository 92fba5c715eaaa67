// The links a broadcast leaves on, in the lab's client namespace: an alias label on the lab's
// link ("lab0:1", as older tools and some installers set up a second address) is the same link.
#include "platform/Adapters.h"

#include <net/if.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(BroadcastLinks, AnAliasLabelIsTheSameLink) {
  const char* link = std::getenv("LANVO_LAB_CLIENT_IF");
  ASSERT_NE(link, nullptr) << "run through scripts/lab";
  const std::string alias = std::string(link) + ":1";
  const std::string add = "ip addr add 10.77.9.1/16 dev " + std::string(link) + " label " + alias;
  ASSERT_EQ(std::system(add.c_str()), 0);
  std::vector<platform::adapters::BroadcastLink> links = platform::adapters::broadcastLinks();
  std::system(("ip addr del 10.77.9.1/16 dev " + std::string(link)).c_str());

  const unsigned index = if_nametoindex(link);
  int onLink = 0;
  for (const auto& l : links) {
    if (l.index != index) continue;
    ++onLink;
    EXPECT_EQ(l.name, link) << "the link's own name and first address, not the alias";
  }
  EXPECT_EQ(onLink, 1);
}

}  // namespace
