// Device logins kept for the session and in the desktop's Secret Service. Runs under
// tests/keyring-session.sh: against a real gnome-keyring-daemon in a private session bus, and
// (--none) on a bus without any Secret Service.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/SecretService.h"
#include "source/src/config/CredentialStore.h"

namespace lanvo {
namespace {

// Checks the keyring-backed and the session-only login stores. The session variable picks the
// keyring test: "1" runs the one that needs a Secret Service, "none" the one that needs its
// absence, and with any other value both are skipped. What was stored is read back through a
// separate client and a second store object, so the first store's own memory cannot answer for the
// keyring. The remembered item is cleared at the end because it would outlast the test.
std::string session() {
  const char* s = std::getenv("LANVO_KEYRING_SESSION");
  return s != nullptr ? s : "";
}

// What secret-tool, the desktop's own client, finds for the device.
std::string secretTool(const std::string& mac) {
  const std::string command = std::string("secret-tool search --all --unlock xdg:schema ") +
                              platform::secrets::kSchemaName + " mac " + mac +
                              " 2>&1";  // attributes go to stderr
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    // A line longer than 255 characters arrives in several pieces, which the appending joins
    // again.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    ::pclose(p);
  }
  return out;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

const MacAddress kRecorder({0x02, 0x4c, 0x56, 0x00, 0x02, 0x01});
const MacAddress kDome({0x02, 0x4c, 0x56, 0x00, 0x02, 0x02});

TEST(KeyringStore, RememberedLoginsOutliveTheStoreOneItemPerDevice) {
  if (session() != "1") GTEST_SKIP() << "runs under tests/keyring-session.sh";
  {
    // The enclosing block destroys this store before the lookups that follow, so nothing they find
    // can come from it.
    KeyringCredentialStore store;
    std::string why;
    ASSERT_TRUE(store.canRemember(&why)) << why;
    std::string error;
    ASSERT_TRUE(store.keep(kRecorder, {"service", "first"}, true, &error)) << error;
    // Same device, different user: the item has to be replaced by device alone, or the search
    // below would show two secrets.
    ASSERT_TRUE(store.keep(kRecorder, {"installer", "door 7:north"}, true, &error)) << error;
    ASSERT_TRUE(store.keep(kDome, {"installer", "session only"}, false, &error)) << error;
    EXPECT_EQ(store.find(kDome), (DeviceCredentials{"installer", "session only"}));
  }
  const std::string item = secretTool(kRecorder.toString());
  // The leading newline ties the match to the start of a line, so other text containing the word
  // is not counted.
  EXPECT_EQ(count(item, "\nsecret = "), 1u) << item;  // replaced, not added
  EXPECT_NE(item.find("secret = door 7:north"), std::string::npos) << item;
  EXPECT_NE(item.find("attribute.user = installer"), std::string::npos) << item;
  EXPECT_NE(item.find("label = Lanvo device login 02-4c-56-00-02-01"), std::string::npos) << item;
  EXPECT_EQ(secretTool(kDome.toString()), "") << "a login kept for the session only is not on disk";

  KeyringCredentialStore next;  // as a new window or the next start of the program
  EXPECT_EQ(next.find(kRecorder), (DeviceCredentials{"installer", "door 7:north"}));
  EXPECT_FALSE(next.find(kDome));
  ASSERT_TRUE(platform::secrets::clear(kRecorder.toString()));
  EXPECT_EQ(secretTool(kRecorder.toString()), "");
}

TEST(KeyringStore, WithoutASecretServiceLoginsLastTheSessionOnly) {
  if (session() != "none") GTEST_SKIP() << "runs under tests/keyring-session.sh --none";
  KeyringCredentialStore store;
  std::string why;
  EXPECT_FALSE(store.canRemember(&why));
  EXPECT_NE(why, "");
  std::string error;
  // False means the login was not remembered, not that it was lost: the same store still returns
  // it below.
  EXPECT_FALSE(store.keep(kRecorder, {"installer", "door 7:north"}, true, &error));
  EXPECT_NE(error, "");
  // The error text may be shown to someone, so it must not contain any of the password; "north" is
  // its last part.
  EXPECT_EQ(error.find("north"), std::string::npos);
  EXPECT_EQ(store.find(kRecorder), (DeviceCredentials{"installer", "door 7:north"}));
  // A fresh store finds nothing, which shows that the login lived only in the object above.
  EXPECT_FALSE(KeyringCredentialStore().find(kRecorder));
}

TEST(SessionStore, KeepsWhatItIsGivenAndRemembersNothing) {
  SessionCredentialStore store;
  EXPECT_FALSE(store.canRemember(nullptr));
  EXPECT_FALSE(store.find(kDome));
  EXPECT_TRUE(store.keep(kDome, {"u", "p"}, false, nullptr));
  // The request to remember is refused, yet the new password still replaces the old one, so the
  // lookup returns "q" and not "p".
  EXPECT_FALSE(store.keep(kDome, {"u", "q"}, true, nullptr));
  EXPECT_EQ(store.find(kDome), (DeviceCredentials{"u", "q"}));
}

}  // namespace
}  // namespace lanvo
