/*
 * Checks the parser for effective capabilities in a process status text, the lookup in
 * NetworkManager's permission listing, and the answer for root. The parser and lookup tests run on
 * fixed strings; only the last test depends on the user running it.
 */
#include "platform/Privileges.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/NetworkManager.h"

namespace platform {
namespace {

TEST(Privileges, NetAdminBitInStatus) {
  // The tested bit is 12, mask 0x1000, and only the CapEff line counts: the first row has it in
  // CapPrm alone. In the fourth row the low digits efff leave just that bit clear.
  struct Case {
    const char* status;
    bool netAdmin;
  } cases[] = {
      {"Name:\tx\nCapPrm:\t0000000000001000\nCapEff:\t0000000000000000\n", false},
      {"Name:\tx\nCapEff:\t0000000000001000\n", true},
      {"CapEff:\t000001fffeffffff\n", true},
      {"CapEff:\t000001ffffffefff\n", false},
      {"CapEff:\n", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(privileges::statusHasNetAdmin(c.status), c.netAdmin) << c.status;
}

TEST(Privileges, NetworkManagerPermissionAnswers) {
  const char* out =
      "org.freedesktop.NetworkManager.network-control:yes\n"
      "org.freedesktop.NetworkManager.settings.modify.system:auth\n"
      "org.freedesktop.NetworkManager.settings.modify.own:no\n";
  EXPECT_EQ(nm::findPermission(out, "org.freedesktop.NetworkManager.settings.modify.system"),
            "auth");
  EXPECT_EQ(nm::findPermission(out, "org.freedesktop.NetworkManager.settings.modify.own"), "no");
  // A prefix of two listed names is no match.
  EXPECT_FALSE(nm::findPermission(out, "org.freedesktop.NetworkManager.settings.modify"));
  EXPECT_EQ(nm::unescapeTerse("a\\:b\\\\c\\"), "a:b\\c\\");
}

TEST(Privileges, RootMayChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  EXPECT_TRUE(mayChangeNetworkSettings());
}

}  // namespace
}  // namespace platform
