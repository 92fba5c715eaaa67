#include "tests/gui/GuiTestSupport.h"

#include "source/src/CompactControls.h"
#include "source/src/ToolkitStart.h"
#include "source/src/WebHelpModule.h"
#include "source/src/WindowLanguage.h"
#include "tests/TimeScale.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/utils.h>

namespace {

// Adds a non-fatal failure, so the running test goes on after the assertion.
void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
  ADD_FAILURE() << "toolkit assertion at " << file << ":" << line << " in " << func << ": " << cond
                << " " << msg;
}

class ToolkitEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static char name[] = "gui-test";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp);
    bool started = false;
    {
      ToolkitStart start;  // as the program starts it
      started = wxEntryStart(argc, argv);
    }
    ASSERT_TRUE(started) << "no X display";
    ASSERT_TRUE(wxTheApp->CallOnInit());
    wxSetAssertHandler(&failOnAssert);
    // The window's language as the program picks it: English unless LANGUAGE (or LANG)
    // names a language this build has a catalog for.
    language = std::make_unique<WindowLanguage>();
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxLog::EnableLogging(false);
    CompactControls::install();  // as the program does before its window
#ifdef LANVO_WEBHELP_MODULE
    WebHelpModule::setPath(LANVO_WEBHELP_MODULE);
#endif
  }
  void TearDown() override {
    language.reset();
    wxTheApp->OnExit();
    wxEntryCleanup();
  }

 private:
  std::unique_ptr<WindowLanguage> language;
};

// Registered during static initialisation, before the tests run; the test framework owns the
// object and deletes it.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace

namespace guitest {

void runEventLoopFor(int ms) {
  wxGUIEventLoop loop;
  wxTimer stop;
  // ScheduleExit: the timer may fire inside a modal dialog's nested loop, where this loop is
  // not the running one; it ends once the dialog has closed.
  stop.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.ScheduleExit(); });
  stop.StartOnce(ms);
  loop.Run();
}

bool waitFor(const std::function<bool()>& done, int ms) {
  // By the clock, not by counted steps: on a loaded machine a step of the loop takes longer.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(ms));
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    runEventLoopFor(50);
  }
  return true;
}

int scaledMs(int ms) { return lanvo::test::scaledMs(ms); }

ModalDeadline::ModalDeadline(int ms, std::string awaited)
    : awaited_(std::move(awaited)), givenMs_(scaledMs(ms)) {
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { expire(); });
  timer_.StartOnce(givenMs_);
}

ModalDeadline::~ModalDeadline() { timer_.Stop(); }

void ModalDeadline::expire() {
  // A dialog that opens after the deadline (the program asks once a check on another thread has
  // ended) is closed too: the timer keeps looking, once a second, until the deadline goes.
  const bool first = !expired_;
  expired_ = true;
  if (first) timer_.Start(1000);
  int closed = 0;
  // The toolkit's own dialogs (a message box, a file chooser) run gtk_dialog_run: a response
  // ends it. wx's dialogs run a wx modal loop: EndModal ends it.
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    GtkWidget* widget = GTK_WIDGET(l->data);
    if (GTK_IS_DIALOG(widget) && gtk_widget_get_visible(widget)) {
      gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
      ++closed;
    }
  }
  g_list_free(all);
  for (wxWindow* top : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(top);
    if (dialog != nullptr && dialog->IsModal()) {
      dialog->EndModal(wxID_CANCEL);
      ++closed;
    }
  }
  if (first)
    ADD_FAILURE() << "gave up after " << givenMs_ << " ms waiting for " << awaited_ << " ("
                  << closed << " modal dialog(s) closed to go on)";
}

wxImage screenshot() {
  // CreateTempFileName also creates the file, so both it and the .png beside it are removed below.
  wxString base = wxFileName::CreateTempFileName(wxS("lanvo-shot"));
  wxString path = base + wxS(".png");
  std::string command = "import -window root '" + path.ToStdString() + "'";
  wxImage image;
  // If the command fails, the image stays invalid; callers can test IsOk().
  if (std::system(command.c_str()) == 0) image.LoadFile(path, wxBITMAP_TYPE_PNG);
  wxRemoveFile(path);
  wxRemoveFile(base);
  return image;
}

std::string readText(const wxImage& shot, const wxRect& area, const std::string& options,
                     int threshold) {
  wxRect inside = area.Intersect(wxRect(0, 0, shot.GetWidth(), shot.GetHeight()));
  if (inside.IsEmpty()) return {};
  wxImage crop = shot.GetSubImage(inside);
  long sum = 0;
  for (int y = 0; y < crop.GetHeight(); ++y)
    for (int x = 0; x < crop.GetWidth(); ++x)
      sum += (crop.GetRed(x, y) + crop.GetGreen(x, y) + crop.GetBlue(x, y)) / 3;
  // Light text on a dark ground is inverted, so the text reader gets dark on light: a mean of 40
  // is negated, 200 is not.
  const bool darkBackground = sum / (crop.GetWidth() * crop.GetHeight()) < 128;
  wxString base = wxFileName::CreateTempFileName(wxS("lanvo-ocr"));
  const std::string in = (base + wxS(".png")).ToStdString();
  const std::string ready = (base + wxS("-ready.png")).ToStdString();
  crop.SaveFile(in, wxBITMAP_TYPE_PNG);
  std::string command = "convert '" + in + "' -colorspace Gray " +
                        (darkBackground ? "-negate " : "") + "-resize 300% -threshold " +
                        std::to_string(threshold) + "% '" + ready + "' && tesseract '" + ready +
                        "' stdout " + options + " 2>/dev/null";
  std::string text;
  if (FILE* out = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
    pclose(out);
  }
  wxRemoveFile(in);
  wxRemoveFile(ready);
  wxRemoveFile(base);
  return text;
}

std::string words(const std::string& text) {
  std::string result;
  bool gap = false;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') {
      if (gap && !result.empty()) result += ' ';
      result += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return result;
}

// The largest difference in one channel, not the sum: (226,0,21) and (220,10,21) are 10 apart.
int colourDistance(const wxColour& a, const wxColour& b) {
  return std::max({std::abs(a.Red() - b.Red()), std::abs(a.Green() - b.Green()),
                   std::abs(a.Blue() - b.Blue())});
}

}  // namespace guitest
