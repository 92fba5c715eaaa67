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

KeptLogin kept(const char* user, const char* password, const char* address = "10.77.2.1",
               const char* type = "NVX Recorder 16") {
  return {{user, password}, address, type};
}

// A D-Bus method call to the Secret Service of the private session bus.
bool secretCall(const std::string& method, const std::string& arguments) {
  const std::string command =
      "dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
      "org.freedesktop.Secret.Service." +
      method + " " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(KeyringStore, RememberedLoginsOutliveTheStoreOneItemPerDevice) {
  if (session() != "1") GTEST_SKIP() << "runs under tests/keyring-session.sh";
  {
    KeyringCredentialStore store;
    std::string why;
    ASSERT_TRUE(store.canRemember(&why)) << why;
    std::string error;
    ASSERT_TRUE(store.keep(kRecorder, kept("service", "first"), true, &error)) << error;
    ASSERT_TRUE(store.keep(kRecorder, kept("installer", "door 7:north"), true, &error)) << error;
    ASSERT_TRUE(store.keep(kDome, kept("installer", "session only"), false, &error)) << error;
    EXPECT_EQ(store.find(kDome), kept("installer", "session only"));
  }
  const std::string item = secretTool(kRecorder.toString());
  EXPECT_EQ(count(item, "\nsecret = "), 1u) << item;  // replaced, not added
  EXPECT_NE(item.find("secret = door 7:north"), std::string::npos) << item;
  EXPECT_NE(item.find("attribute.user = installer"), std::string::npos) << item;
  EXPECT_NE(item.find("attribute.address = 10.77.2.1"), std::string::npos) << item;
  EXPECT_NE(item.find("attribute.type = NVX Recorder 16"), std::string::npos) << item;
  EXPECT_NE(item.find("label = Lanvo device login 02-4c-56-00-02-01"), std::string::npos) << item;
  EXPECT_EQ(secretTool(kDome.toString()), "") << "a login kept for the session only is not on disk";

  KeyringCredentialStore next;  // as a new window or the next start of the program
  EXPECT_FALSE(next.find(kRecorder)) << "found before the run read the keyring";
  std::string error;
  ASSERT_TRUE(next.loadRemembered(&error)) << error;
  EXPECT_EQ(next.find(kRecorder), kept("installer", "door 7:north"));
  EXPECT_FALSE(next.find(kDome));
  ASSERT_TRUE(platform::secrets::clear(kRecorder.toString()));
  EXPECT_EQ(secretTool(kRecorder.toString()), "");
}

// "Forget saved login" removes the item and the session's copy; keeping a login without
// "Remember on this PC" removes the item an earlier run remembered.
TEST(KeyringStore, ForgettingAndNotRememberingRemoveTheItem) {
  if (session() != "1") GTEST_SKIP() << "runs under tests/keyring-session.sh";
  KeyringCredentialStore store;
  std::string error;
  ASSERT_TRUE(store.keep(kRecorder, kept("installer", "door 7:north"), true, &error)) << error;
  ASSERT_TRUE(
      store.keep(kDome, kept("installer", "dome pw", "10.77.2.2", "NVX Dome"), true, &error))
      << error;
  ASSERT_NE(secretTool(kRecorder.toString()), "");

  ASSERT_TRUE(store.forget(kRecorder, &error)) << error;
  EXPECT_EQ(secretTool(kRecorder.toString()), "");
  EXPECT_FALSE(store.find(kRecorder));

  KeyringCredentialStore next;
  ASSERT_TRUE(next.loadRemembered(&error)) << error;
  ASSERT_TRUE(next.find(kDome));
  ASSERT_TRUE(
      next.keep(kDome, kept("installer", "typed now", "10.77.2.2", "NVX Dome"), false, &error))
      << error;
  EXPECT_EQ(secretTool(kDome.toString()), "") << "the older item stayed";
  EXPECT_EQ(next.find(kDome), kept("installer", "typed now", "10.77.2.2", "NVX Dome"))
      << "kept for the session";
  KeyringCredentialStore third;
  ASSERT_TRUE(third.loadRemembered(&error)) << error;
  EXPECT_FALSE(third.find(kDome));
}

// A run gave the device another address with its remembered login: the item follows it.
TEST(KeyringStore, ARememberedLoginFollowsTheDeviceARunMoved) {
  if (session() != "1") GTEST_SKIP() << "runs under tests/keyring-session.sh";
  KeyringCredentialStore store;
  std::string error;
  ASSERT_TRUE(store.keep(kRecorder, kept("installer", "door 7:north"), true, &error)) << error;
  store.moved(kRecorder, "10.77.9.9");
  EXPECT_EQ(store.find(kRecorder), kept("installer", "door 7:north", "10.77.9.9"));
  const std::string item = secretTool(kRecorder.toString());
  EXPECT_EQ(count(item, "\nsecret = "), 1u) << item;
  EXPECT_NE(item.find("attribute.address = 10.77.9.9"), std::string::npos) << item;
  KeyringCredentialStore next;
  ASSERT_TRUE(next.loadRemembered(&error)) << error;
  EXPECT_EQ(next.find(kRecorder), kept("installer", "door 7:north", "10.77.9.9"));
  ASSERT_TRUE(next.forget(kRecorder, &error)) << error;
}

// A locked keyring whose unlock is refused (no prompt can be shown here, as when the user
// cancels it): one load asks once and finds nothing; every later find answers without asking.
// Runs last: the keyring stays locked.
TEST(KeyringStore, ALockedKeyringIsAskedOncePerLoad) {
  if (session() != "1") GTEST_SKIP() << "runs under tests/keyring-session.sh";
  KeyringCredentialStore store;
  std::string error;
  ASSERT_TRUE(store.keep(kRecorder, kept("installer", "door 7:north"), true, &error)) << error;
  ASSERT_TRUE(secretCall("Lock", "array:objpath:/org/freedesktop/secrets/collection/login"));
  KeyringCredentialStore next;
  EXPECT_FALSE(next.loadRemembered(&error));
  EXPECT_EQ(error.find("north"), std::string::npos);
  EXPECT_FALSE(next.find(kRecorder));
  EXPECT_FALSE(next.find(kDome));
}

TEST(KeyringStore, WithoutASecretServiceLoginsLastTheSessionOnly) {
  if (session() != "none") GTEST_SKIP() << "runs under tests/keyring-session.sh --none";
  KeyringCredentialStore store;
  std::string why;
  EXPECT_FALSE(store.canRemember(&why));
  EXPECT_NE(why, "");
  std::string error;
  EXPECT_FALSE(store.keep(kRecorder, kept("installer", "door 7:north"), true, &error));
  EXPECT_NE(error, "");
  EXPECT_EQ(error.find("north"), std::string::npos);
  EXPECT_EQ(store.find(kRecorder), kept("installer", "door 7:north"));
  EXPECT_FALSE(store.loadRemembered(&error));
  EXPECT_EQ(store.find(kRecorder), kept("installer", "door 7:north")) << "the session's stays";
  EXPECT_TRUE(store.forget(kRecorder, &error));
  EXPECT_FALSE(store.find(kRecorder));
  EXPECT_FALSE(KeyringCredentialStore().find(kRecorder));
}

TEST(SessionStore, KeepsWhatItIsGivenAndRemembersNothing) {
  SessionCredentialStore store;
  EXPECT_FALSE(store.canRemember(nullptr));
  EXPECT_FALSE(store.remembers());
  EXPECT_FALSE(store.find(kDome));
  EXPECT_TRUE(store.keep(kDome, kept("u", "p"), false, nullptr));
  EXPECT_FALSE(store.keep(kDome, kept("u", "q"), true, nullptr));
  EXPECT_EQ(store.find(kDome), kept("u", "q"));
  store.moved(kDome, "10.0.0.9");
  EXPECT_EQ(store.find(kDome), kept("u", "q", "10.0.0.9"));
  EXPECT_TRUE(store.forget(kDome, nullptr));
  EXPECT_FALSE(store.find(kDome));
}

}  // namespace
}  // namespace lanvo
