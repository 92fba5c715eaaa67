// Export, print and help of the main window: the table writers' bytes, the export through the
// file dialog (answered by the test) and its failures, the print preview, the help window.
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/mount.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/mstream.h>
#include <wx/prntbase.h>
#include <wx/webview.h>

#include "source/src/WebHelpModule.h"
#include "tests/gui/FakeScanWindow.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using guitest::device;
using guitest::TestWindow;
using lanvo::IpAddress;

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Answers the next GTK dialog of the given type while its modal loop runs: `answer` is called
// every 50 ms while the dialog is shown, until it says it is done.
class DialogAnswer {
 public:
  DialogAnswer(GType type, std::function<bool(GtkWidget*)> answer)
      : type_(type), answer_(std::move(answer)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll(); });
    timer_.Start(50);
  }
  bool answered() const { return answered_; }

 private:
  void poll() {
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l != nullptr && !answered_; l = l->next) {
      GtkWidget* w = GTK_WIDGET(l->data);
      if (G_TYPE_CHECK_INSTANCE_TYPE(w, type_) && gtk_widget_get_visible(w) && answer_(w)) {
        answered_ = true;
        timer_.Stop();
      }
    }
    g_list_free(all);
  }
  GType type_;
  std::function<bool(GtkWidget*)> answer_;
  wxTimer timer_;
  bool answered_ = false;
};

class Documents : public testing::Test {
 protected:
  lanvo::test::FakeScan scan;
  TestWindow* w = nullptr;
  std::string dir;

  void SetUp() override {
    for (const auto& d : {device("Cam 1", "Dome", "192.168.0.10", "00-00-00-00-00-01"),
                          device("A;B", "Box", "10.0.0.30", "00-00-00-00-00-02"),
                          device("Store", "Box", "192.168.0.2", "00-00-00-00-00-03"),
                          device("door", "Encoder", "192.168.0.4", "00-00-00-00-00-04")})
      scan.texts.push_back(lanvo::test::deviceXml(d));
    w = new TestWindow(&scan);
    w->readScan();
    // A typed name is the one a user may fill with markup (the scan's flat XML reading ends
    // a name at its first '<').
    for (unsigned int r = 0; r < w->devicesModel->GetCount(); ++r)
      if (w->devicesModel->getEntry(r)->name == L"Store")
        w->devicesModel->SetValueByRow(wxString::FromUTF8("<b>K\xc3\xbc & co</b>"), r, 1);
    dir = wxFileName::CreateTempFileName("lanvo-export").ToStdString();
    wxRemoveFile(dir);
    wxMkdir(dir);
  }
  void TearDown() override {
    w->scanTimer.Stop();
    w->Destroy();
    wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
  }

  std::string exported(bool asHtml) {
    wxMemoryOutputStream out;
    w->deviceListView->exportTable(out, asHtml);
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
  }
  void check(const char* name) {
    for (unsigned int r = 0; r < w->devicesModel->GetCount(); ++r)
      if (w->devicesModel->getEntry(r)->name == wxString::FromUTF8(name).ToStdWstring())
        w->devicesModel->SetValueByRow(true, r, 0);
  }
  // Clicks Export and answers the file dialog with `path`.
  void exportThroughDialog(const std::string& path) {
    // The chooser changes folders in the background: the name goes in once it has.
    DialogAnswer answer(GTK_TYPE_FILE_CHOOSER_DIALOG, [path](GtkWidget* dialog) {
      wxFileName name(path);
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
      gchar* folder = gtk_file_chooser_get_current_folder(chooser);
      bool there = folder != nullptr && name.GetPath() == wxString::FromUTF8(folder);
      g_free(folder);
      if (!there) {
        gtk_file_chooser_set_current_folder(chooser, name.GetPath().utf8_str());
        return false;
      }
      gtk_file_chooser_set_current_name(chooser, name.GetFullName().utf8_str());
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
      return true;
    });
    wxCommandEvent click(wxEVT_MENU, MainWindow::toolExport);
    {
      guitest::ModalDeadline bound(20000, "the file dialog answered with " + path);
      w->ProcessWindowEvent(click);
    }
    EXPECT_TRUE(answer.answered());
  }
  // Clicks Export, answers with `path` and returns the failure message box's text and title
  // (empty when none came).
  std::string failedExport(const std::string& path) {
    std::string shown;
    DialogAnswer box(GTK_TYPE_MESSAGE_DIALOG, [&shown](GtkWidget* dialog) {
      gchar* text = nullptr;
      g_object_get(dialog, "text", &text, nullptr);
      std::string message = text ? text : "";
      g_free(text);
      if (message.find("already exists") != std::string::npos) {
        // The file dialog's own overwrite question: yes, replace it.
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        return false;
      }
      shown = std::string(gtk_window_get_title(GTK_WINDOW(dialog)) ?: "") + "|" + message;
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
      return true;
    });
    exportThroughDialog(path);
    return shown;
  }
};

TEST_F(Documents, TablesListTheShownRowsInDisplayOrderAsUtf8WithCrLf) {
  // No sort column: by name, code units (capitals and '<' before small letters).
  check("Cam 1");
  w->deviceList.setStartIp(IpAddress("192.168.0.20"));
  EXPECT_EQ(exported(false),
            ";Name;Type;Current IP;New IP;MAC\r\n"
            "1;<b>K\xc3\xbc & co</b>;Box;192.168.0.2;;00-00-00-00-00-03\r\n"
            "0;A B;Box;10.0.0.30;;00-00-00-00-00-02\r\n"
            "1;Cam 1;Dome;192.168.0.10;192.168.0.20;00-00-00-00-00-01\r\n"
            "0;door;Encoder;192.168.0.4;;00-00-00-00-00-04\r\n");

  // Filtered to three rows and sorted by Current IP descending: those rows in that order.
  w->filterComboBox->SetValue("192.168.0.");
  w->deviceListView->GetColumn(3)->SetSortOrder(false);
  w->deviceList.setAddressMode(
      lanvo::AddressMode::kDhcp);  // DHCP: the checked row reads "automatic"
  EXPECT_EQ(exported(false),
            ";Name;Type;Current IP;New IP;MAC\r\n"
            "1;Cam 1;Dome;192.168.0.10;automatic;00-00-00-00-00-01\r\n"
            "0;door;Encoder;192.168.0.4;;00-00-00-00-00-04\r\n"
            "1;<b>K\xc3\xbc & co</b>;Box;192.168.0.2;;00-00-00-00-00-03\r\n");
  std::string html = exported(true);
  EXPECT_EQ(html.find('\n'), std::string::npos);
  // The print has the Result column too, empty before any run.
  EXPECT_NE(html.find("<tr><td>1</td><td>Cam 1</td><td>Dome</td><td>192.168.0.10</td>"
                      "<td>automatic</td><td></td></tr><tr><td>0</td><td>door</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>&lt;b&gt;K\xc3\xbc &amp; co&lt;/b&gt;</td>"), std::string::npos);
  EXPECT_EQ(wxString::FromUTF8(html), w->printHtml());

  // An empty list: the header line only.
  w->filterComboBox->SetValue("nothing like this");
  EXPECT_EQ(exported(false), ";Name;Type;Current IP;New IP;MAC\r\n");
}

TEST_F(Documents, ExportWritesTheChosenFileAndReportsFailuresWithoutHarm) {
  std::string target = dir + "/site list.csv";
  exportThroughDialog(target);
  EXPECT_EQ(readFile(target).substr(0, 34), ";Name;Type;Current IP;New IP;MAC\r\n");
  EXPECT_NE(readFile(target).find("0;A B;Box;10.0.0.30;;00-00-00-00-00-02\r\n"), std::string::npos);

  // What a crashed export left beside the target does not block the next one, and the file
  // keeps the permissions its owner gave it.
  const std::string stale = target + "." + std::to_string(getpid()) + ".part";
  { std::ofstream(stale) << "left by a crash"; }
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  EXPECT_EQ(failedExport(target), "");
  struct stat kept {};
  ASSERT_EQ(stat(target.c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mode & 0777, 0640u);
  EXPECT_EQ(readFile(target).substr(0, 34), ";Name;Type;Current IP;New IP;MAC\r\n");
  wxRemoveFile(stale);

  // A folder nobody may write to (read-only; the tests run as root): the message, nothing
  // written.
  std::string locked = dir + "/locked";
  wxMkdir(locked);
  ASSERT_EQ(mount("tmpfs", locked.c_str(), "tmpfs", MS_RDONLY, "size=8k"), 0)
      << "needs a mount namespace (scripts/gui-test)";
  std::string refused = locked + "/export.csv";
  EXPECT_EQ(failedExport(refused),
            "Export failed|Couldn't export list to file at location: '" + refused + "'");
  EXPECT_FALSE(wxFileExists(refused));
  umount(locked.c_str());

  // A full disk: the write fails after the file was made. The message comes, the older file
  // stays as it was and nothing half-written is left beside it.
  std::string small = dir + "/small";
  wxMkdir(small);
  ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=8k"), 0);
  std::string old = small + "/export.csv";
  { std::ofstream(old) << "older list"; }
  { std::ofstream(small + "/filler") << std::string(4096, 'x'); }
  for (int i = 0; i < 200; ++i)
    scan.texts.push_back(lanvo::test::deviceXml(
        device(("Camera " + std::to_string(i)).c_str(), "Dome", "10.1.0.1", "00-00-00-00-01-00")));
  w->readScan();
  EXPECT_EQ(failedExport(old),
            "Export failed|Couldn't export list to file at location: '" + old + "'");
  EXPECT_EQ(readFile(old), "older list");
  wxArrayString left;
  wxDir::GetAllFiles(small, &left);
  EXPECT_EQ(left.size(), 2u);
  umount(small.c_str());
}

TEST_F(Documents, PrintOpensThePreviewOfTheTable) {
  w->Show();
  wxCommandEvent click(wxEVT_MENU, MainWindow::toolPrint);
  w->ProcessWindowEvent(click);
  guitest::runEventLoopFor(800);
  wxPreviewFrame* preview = nullptr;
  for (wxWindow* top : wxTopLevelWindows)
    if (auto* p = dynamic_cast<wxPreviewFrame*>(top)) preview = p;
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->IsShown());
  wxImage shot = guitest::screenshot();
  ASSERT_TRUE(shot.IsOk());
  // The page shows the table: its borders and texts are dark on the white page.
  wxRect area = preview->GetScreenRect();
  int dark = 0;
  for (int y = area.y + area.height / 4; y < area.y + area.height / 2; ++y)
    for (int x = area.x; x < area.GetRight(); ++x)
      if (shot.GetRed(x, y) < 80 && shot.GetGreen(x, y) < 80 && shot.GetBlue(x, y) < 80) ++dark;
  EXPECT_GT(dark, 300);
  preview->Close(true);
  guitest::runEventLoopFor(200);
}

// Reads the page's text as the help view shows it, waiting for a web engine to load it.
wxString helpText(wxWindow* frame) {
  for (wxWindow* child : frame->GetChildren()) {
    if (auto* html = dynamic_cast<wxHtmlWindow*>(child)) return html->ToText();
    if (auto* web = dynamic_cast<wxWebView*>(child)) {
      // The engine loads the page in a process of its own (slow to start on a busy machine);
      // ask it for the text until it has.
      wxString text;
      const bool loaded = guitest::waitFor(
          [&] { return web->RunScript("document.body.innerText", &text) && !text.empty(); }, 15000);
      EXPECT_TRUE(loaded) << "the web view never showed the help page's text";
      return text;
    }
  }
  return {};
}

// The web engine's module is looked for only beside the program and where its installation
// puts it, never elsewhere.
TEST(WebHelpModulePlaces, BesideTheProgramThenInTheInstallation) {
  EXPECT_EQ(WebHelpModule::besideProgram("/home/u/lanvo/build/release/source/src/lanvo"),
            "/home/u/lanvo/build/release/source/src/lanvo-webhelp.so");
  EXPECT_EQ(WebHelpModule::besideProgram("lanvo"), "");
  const std::string installed = WebHelpModule::installed("/usr/bin/lanvo");
  EXPECT_EQ(installed.rfind("/usr/lib", 0), 0u) << installed;
  EXPECT_TRUE(installed.ends_with("/lanvo/lanvo-webhelp.so")) << installed;
  EXPECT_EQ(WebHelpModule::installed("/opt/site/lanvo"), "") << "a program outside a bin folder";
  EXPECT_EQ(WebHelpModule::installed("/bin"), "");
  EXPECT_EQ(WebHelpModule::installed("lanvo"), "");
}

TEST_F(Documents, HelpIsOneWindowShowingThePage) {
  for (bool webView : {true, false}) {
    w->helpUsesWebView = webView;
    wxCommandEvent click(wxEVT_MENU, MainWindow::toolHelp);
    w->ProcessWindowEvent(click);
    wxFrame* first = w->helpWindow;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetTitle(), "Help");
    EXPECT_TRUE(first->IsShown());
    EXPECT_NE(dynamic_cast<wxWebView*>(first->GetChildren().front()) != nullptr, !webView)
        << "the web engine unless asked for the fallback";
    wxString text = helpText(first);
    for (const char* heading :
         {"Lanvo help", "Introduction", "Starting Lanvo", "User interface", "Print", "Export",
          "Refresh", "Network settings area", "Details area", "Open in browser", "Blink LED",
          "Apply Configuration button", "lanvo-cli"})
      EXPECT_TRUE(text.Contains(heading)) << heading << (webView ? " (web view)" : " (html)");

    // A second Help shows the same window.
    w->ProcessWindowEvent(click);
    EXPECT_EQ(w->helpWindow, first);
    int frames = 0;
    for (wxWindow* top : wxTopLevelWindows)
      if (top->GetLabel() == "Help" && !top->IsBeingDeleted()) ++frames;
    EXPECT_EQ(frames, 1);

    // OK closes it; Help then makes a fresh one, which the title bar's close ends as well.
    wxWindow* ok = first->FindWindow(wxID_OK);
    ASSERT_NE(ok, nullptr);
    wxCommandEvent pressed(wxEVT_BUTTON, wxID_OK);
    pressed.SetEventObject(ok);
    ok->ProcessWindowEvent(pressed);
    EXPECT_EQ(w->helpWindow, nullptr);
    guitest::runEventLoopFor(100);
    w->ProcessWindowEvent(click);
    ASSERT_NE(w->helpWindow, nullptr);
    w->helpWindow->Close();
    EXPECT_EQ(w->helpWindow, nullptr);
    guitest::runEventLoopFor(100);
  }
}

}  // namespace
