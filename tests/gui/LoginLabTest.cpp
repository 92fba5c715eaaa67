// A device whose login was changed, from the window, in a lab (panel-lab.sh static) and under
// tests/keyring-session.sh: with a real Secret Service (gnome-keyring), or --none without one.
// The run ends with the refusal, the login dialog appears and is answered with xdotool as a
// person types, Apply retries exactly that device, and it is done. With the keyring the login
// is in the keyring (secret-tool finds it) and a new window uses it without asking.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/tokenzr.h>

#include "platform/SecretService.h"
#include "protocol/runtime/System.h"
#include "source/src/DeviceLoginDialog.h"
#include "source/src/LanvoMainWindow.h"
#include "source/src/config/ConfigJobManager.h"
#include "source/src/config/CredentialStore.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/SimLog.h"
#include "tests/gui/WindowProbe.h"

namespace {

const char* const kPassword = "door 7:north";
const char* const kRecorderMac = "02-4c-56-00-08-01";
const char* const kLobbyMac = "02-4c-56-00-08-02";

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool withKeyring() { return env("LANVO_KEYRING_SESSION") == "1"; }

// A shell command's standard output.
std::string sh(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Answers every login dialog that appears as a person would, from outside the program: focus
// it, replace the user name, type the password, tick "Remember on this PC" by its mnemonic
// (when asked to) and press Enter. Counts the dialogs it saw.
class DialogAnswerer {
 public:
  // `tooLongFirst`: the first answer is a password the devices cannot take, which the dialog
  // must refuse with its reason and stay open for the right one.
  DialogAnswerer(bool remember, bool tooLongFirst)
      : remember_(remember), tooLongFirst_(tooLongFirst), thread_([this] { run(); }) {}
  ~DialogAnswerer() {
    stop_ = true;
    thread_.join();
  }
  int seen() const { return seen_.load(); }
  bool refusedTooLong() const { return refusedTooLong_.load(); }

 private:
  void run() {
    const std::string find = std::string("xdotool search --onlyvisible --name '^") +
                             DeviceLoginDialog::title + "$' 2>/dev/null | head -1";
    while (!stop_) {
      const std::string id = sh(find);
      if (id.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      ++seen_;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));  // drawn
      const std::string shots = env("LANVO_GUI_SHOTS");
      if (!shots.empty())
        sh("import -window root '" + shots + "/login-dialog-" +
           (withKeyring() ? "keyring" : "session") + ".png'");
      sh("xdotool windowfocus --sync " + id);
      // The password field has the focus; the user name field is the one before it.
      sh("xdotool key --delay 100 shift+Tab ctrl+a");
      sh("xdotool type --delay 40 -- installer");
      sh("xdotool key --delay 100 Tab");
      if (tooLongFirst_ && seen_ == 1) {
        sh("xdotool type --delay 5 -- " + std::string(44, 'x'));
        sh("xdotool key Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        refusedTooLong_ = !sh(find).empty();
        if (!shots.empty()) sh("import -window root '" + shots + "/login-dialog-too-long.png'");
        sh("xdotool key --delay 100 ctrl+a");
      }
      sh(std::string("xdotool type --delay 40 -- '") + kPassword + "'");
      if (remember_) sh("xdotool key --delay 100 alt+r shift+Tab");
      sh("xdotool key Return");
      for (int i = 0; i < 50 && !sh(find).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  bool remember_;
  bool tooLongFirst_;
  std::atomic<bool> refusedTooLong_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> seen_{0};
  std::thread thread_;
};

class LoginWindow : public WindowProbe {
 public:
  explicit LoginWindow(Services services = privilegedServices())
      : WindowProbe(nullptr, std::move(services)) {}

  void check(std::size_t row) {
    deviceList.setChecked(row, true);
    wxCommandEvent changed(wxEVT_TEXT);
    onAddressFieldChanged(changed);
  }
  void manual(const char* start) {
    methodChoice->SetSelection(1);
    wxCommandEvent choice(wxEVT_CHOICE, methodChoice->GetId());
    choice.SetEventObject(methodChoice);
    choice.SetInt(1);
    methodChoice->ProcessWindowEvent(choice);
    setRow(startIpFields, start);
    setRow(subnetFields, "255.255.0.0");
    setRow(gatewayFields, "10.77.0.254");
    setRow(dnsServerFields, "10.77.0.53");
  }
  std::size_t row(const char* mac) const {
    for (std::size_t r = 0; r < deviceList.size(); ++r)
      if (deviceList.entry(r).mac.toString() == mac) return r;
    ADD_FAILURE() << "no row for " << mac;
    return 0;
  }

 private:
  static void setRow(const std::array<wxTextCtrl*, 4>& fields, const wxString& dotted) {
    wxArrayString octets = wxSplit(dotted, '.');
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->SetValue(octets[i]);
  }
};

using guitest::WindowCloser;
using WindowPtr = std::unique_ptr<LoginWindow, WindowCloser>;

// Runs the event loop for `ms`. A modal dialog may run its own loop meanwhile; this one ends
// after it.
void pump(int ms) { guitest::runEventLoopFor(ms); }

using guitest::waitFor;

WindowPtr scannedWindow(LoginWindow* window = new LoginWindow) {
  WindowPtr w(window);
  w->Show();
  EXPECT_TRUE(waitFor([&] { return w->deviceList.size() >= 2; }, 8000));
  return w;
}

// Applies and waits for the run's end as the status line shows it.
std::string runToEnd(LoginWindow& w) {
  w.apply();
  // With a keyring the remembered logins are read first, off the GUI thread.
  EXPECT_TRUE(waitFor([&] { return w.currentRun != nullptr; }, 10000)) << "the run never began";
  EXPECT_TRUE(waitFor([&] { return !w.currentRun; }, 60000)) << "the run never ended";
  pump(300);
  return w.statusText->GetLabel().ToStdString();
}

std::size_t count(const std::vector<nlohmann::json>& events, const char* key,
                  const nlohmann::json& value) {
  std::size_t n = 0;
  for (const auto& e : events)
    if (e.contains(key) && e[key] == value) ++n;
  return n;
}

class Terminator : public testing::Environment {
 public:
  void TearDown() override { zebplus::System::terminate(); }
};
const testing::Environment* const terminator = testing::AddGlobalTestEnvironment(new Terminator);

TEST(LoginLab, RefusedLoginIsAskedForOnceRetriedAndKept) {
  if (env("LANVO_KEYRING_SESSION").empty()) GTEST_SKIP() << "runs under tests/keyring-session.sh";
  // With the keyring the login is remembered; without one, a too long password comes first.
  DialogAnswerer answerer(withKeyring(), !withKeyring());
  {
    WindowPtr w = scannedWindow();
    w->manual("10.77.40.1");
    w->check(w->row(kRecorderMac));
    w->check(w->row(kLobbyMac));

    // The first run: the lobby is done, the recorder refuses the login; then the dialog, whose
    // modal loop only an answer ends: bounded, so that an unanswered dialog fails the test.
    {
      guitest::ModalDeadline bound(100000, "the run, and its login dialog answered by xdotool");
      runToEnd(*w);
      ASSERT_TRUE(waitFor([&] { return answerer.seen() == 1; }, 20000)) << "no login dialog";
      ASSERT_TRUE(waitFor([&] { return w->deviceList.entry(w->row(kRecorderMac)).checked; }, 20000))
          << "the dialog was not answered";
    }
    EXPECT_GE(count(guitest::simEvents("login", kRecorderMac), "ok", false), 1u)
        << "the first run's login";
    EXPECT_TRUE(guitest::simEvents("dns", kRecorderMac).empty());
    EXPECT_EQ(guitest::simEvents("dns", kLobbyMac).size(), 1u);
    if (!withKeyring()) {
      EXPECT_TRUE(answerer.refusedTooLong()) << "a 44-character password was taken";
    }
    // Apply retries exactly the refused device.
    EXPECT_FALSE(w->deviceList.entry(w->row(kLobbyMac)).checked);

    const std::string stored =
        sh(std::string("secret-tool search --all xdg:schema ") + platform::secrets::kSchemaName +
           " mac " + kRecorderMac + " 2>&1");
    if (withKeyring()) {
      EXPECT_NE(stored.find("attribute.user = installer"), std::string::npos) << stored;
      EXPECT_NE(stored.find(std::string("secret = ") + kPassword), std::string::npos) << stored;
    }

    EXPECT_EQ(runToEnd(*w), "Setting ip addresses finished");
    const auto dns = guitest::simEvents("dns", kRecorderMac);
    ASSERT_EQ(dns.size(), 1u);
    EXPECT_EQ(dns[0].value("dns", ""), "10.77.0.53");
    EXPECT_EQ(count(guitest::simEvents("login", kRecorderMac), "user", "installer"), 1u);
    EXPECT_EQ(guitest::simEvents("dns", kLobbyMac).size(), 1u)
        << "the done device was not sent again";
    pump(1000);
    EXPECT_EQ(answerer.seen(), 1) << "asked again after a run without refusals";
  }
  // Settings, registry emulation, run reports and the keyring's own (encrypted) files all live
  // below the scratch HOME of tests/keyring-session.sh: the password is in none of them.
  EXPECT_EQ(sh(std::string("grep -rlF -- '") + kPassword + "' \"$HOME\" 2>/dev/null"), "");
  if (!withKeyring()) return;

  // A new window (as the next start of the program) finds the login in the keyring.
  WindowPtr next = scannedWindow();
  next->manual("10.77.41.1");
  next->check(next->row(kRecorderMac));
  EXPECT_EQ(runToEnd(*next), "Setting ip addresses finished");
  EXPECT_EQ(guitest::simEvents("dns", kRecorderMac).size(), 2u);
  EXPECT_EQ(count(guitest::simEvents("login", kRecorderMac), "user", "installer"), 2u);
  pump(1000);
  EXPECT_EQ(answerer.seen(), 1) << "the new window asked";
}

// plain-login-fleet.json: two devices that know no challenge and so ask for the password in
// plain text, both with a login kept for this session. The first run sends neither password;
// the window asks once per device with the device's name and MAC; the device allowed gets its
// password in the next run and is done, the other is asked about again and never gets it.
class PlainLoginWindow : public LoginWindow {
 public:
  explicit PlainLoginWindow(Services services) : LoginWindow(std::move(services)) {}
  int showMessageBox(const wxString& message, const wxString& caption, long style) override {
    questions.push_back(message.ToStdString());
    EXPECT_TRUE(caption == "Plain-text password" || caption == "Saved login") << caption;
    EXPECT_TRUE(style & wxNO_DEFAULT) << "No is the default answer";
    return message.find("Old lobby") != wxString::npos || message.find("Hall") != wxString::npos
               ? wxYES
               : wxNO;
  }
  std::vector<std::string> questions;
};

TEST(PlainLoginLab, AskedOncePerDeviceAndSentOnlyWhenAllowed) {
  const char* const lobby = "02-4c-56-00-09-01";
  const char* const stairs = "02-4c-56-00-09-02";
  auto logins = std::make_shared<lanvo::SessionCredentialStore>();
  for (const char* mac : {lobby, stairs})
    logins->keep(lanvo::MacAddress::fromText(mac), {{"installer", kPassword}, "", ""}, false,
                 nullptr);
  LoginWindow::Services services = LoginWindow::privilegedServices();
  services.credentials = logins;
  auto* window = new PlainLoginWindow(services);
  WindowPtr w = scannedWindow(window);
  w->manual("10.77.42.1");
  w->check(w->row(lobby));
  w->check(w->row(stairs));

  runToEnd(*w);
  const std::string question =
      " asks for its password in plain text, which anyone on the network can read. Send it "
      "anyway?";
  ASSERT_TRUE(waitFor([&] { return window->questions.size() == 2; }, 5000))
      << window->questions.size() << " questions";
  EXPECT_EQ(window->questions[0], std::string("Old lobby (") + lobby + ")" + question);
  EXPECT_EQ(window->questions[1], std::string("Old stairs (") + stairs + ")" + question);
  for (const char* mac : {lobby, stairs}) {
    EXPECT_FALSE(guitest::simEvents("challenge", mac).empty()) << mac << " was not asked";
    EXPECT_TRUE(guitest::simEvents("login", mac).empty()) << mac << " got a login";
    EXPECT_TRUE(guitest::simEvents("dns", mac).empty()) << mac;
  }
  EXPECT_TRUE(w->deviceList.entry(w->row(lobby)).checked) << "allowed: ticked for Apply";

  // The next run: the lobby gets its password and is done; the stairs still do not.
  runToEnd(*w);
  EXPECT_EQ(count(guitest::simEvents("login", lobby), "ok", true), 1u);
  EXPECT_EQ(guitest::simEvents("dns", lobby).size(), 1u);
  EXPECT_TRUE(guitest::simEvents("login", stairs).empty()) << "the stairs got the password";
  ASSERT_TRUE(waitFor([&] { return window->questions.size() == 3; }, 5000))
      << "the stairs were not asked about again";
  EXPECT_EQ(window->questions[2], std::string("Old stairs (") + stairs + ")" + question);
  pump(500);
  EXPECT_EQ(window->questions.size(), 3u) << "the lobby was asked about again";
}

// A login kept for a device at another address (a host that claims its MAC answers from its
// own address): the window asks before it sends the password, naming both addresses.
TEST(PlainLoginLab, ASavedLoginForAnotherAddressIsAskedAbout) {
  const char* const hall = "02-4c-56-00-09-03";
  auto logins = std::make_shared<lanvo::SessionCredentialStore>();
  logins->keep(lanvo::MacAddress::fromText(hall),
               {{"installer", kPassword}, "10.77.9.50", "NVX Dome 2100"}, false, nullptr);
  LoginWindow::Services services = LoginWindow::privilegedServices();
  services.credentials = logins;
  auto* window = new PlainLoginWindow(services);
  WindowPtr w = scannedWindow(window);
  w->manual("10.77.43.1");
  w->check(w->row(hall));
  w->apply();
  ASSERT_TRUE(waitFor([&] { return !window->questions.empty(); }, 5000)) << "not asked";
  EXPECT_EQ(window->questions[0],
            std::string("Hall (") + hall +
                ") at 10.77.9.3 may not be the device whose login was saved: its login was saved "
                "when it was at 10.77.9.50. Send the saved password anyway?");
  ASSERT_TRUE(waitFor([&] { return w->currentRun != nullptr; }, 5000));
  ASSERT_TRUE(waitFor([&] { return !w->currentRun; }, 60000)) << "the run never ended";
  EXPECT_EQ(count(guitest::simEvents("login", hall), "ok", true), 1u) << "sent after Yes";
  EXPECT_EQ(window->questions.size(), 1u);
  const lanvo::MacAddress mac = lanvo::MacAddress::fromText(hall);
  // The run moved it with that login: the login follows it, and the next run asks nothing.
  EXPECT_TRUE(waitFor([&] { return logins->find(mac)->address == "10.77.43.1"; }, 5000))
      << logins->find(mac)->address;

  // "Forget saved login" in Details.
  w->detailsPanel->showDevice(w->deviceList.entry(w->row(hall)));
  wxButton* forget = w->detailsPanel->forgetLoginButton();
  ASSERT_TRUE(forget->IsEnabled());
  wxCommandEvent click(wxEVT_BUTTON, forget->GetId());
  click.SetEventObject(forget);
  forget->ProcessWindowEvent(click);
  EXPECT_FALSE(logins->find(mac));
  EXPECT_EQ(w->statusText->GetLabel(),
            std::string("The saved login of ") + hall + " was forgotten.");
}

}  // namespace
