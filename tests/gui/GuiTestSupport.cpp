#include "tests/gui/GuiTestSupport.h"

#include "source/src/CompactControls.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/utils.h>

namespace {

void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
  ADD_FAILURE() << "toolkit assertion at " << file << ":" << line << " in " << func << ": "
                << cond << " " << msg;
}

class ToolkitEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static char name[] = "gui-test";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "no X display";
    ASSERT_TRUE(wxTheApp->CallOnInit());
    wxSetAssertHandler(&failOnAssert);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxLog::EnableLogging(false);
    CompactControls::install();  // as the program does before its window
  }
  void TearDown() override {
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
};

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace

namespace guitest {

void runEventLoopFor(int ms) {
  wxGUIEventLoop loop;
  wxTimer stop;
  stop.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
  stop.StartOnce(ms);
  loop.Run();
}

wxImage screenshot() {
  wxString base = wxFileName::CreateTempFileName(wxS("lanvo-shot"));
  wxString path = base + wxS(".png");
  std::string command = "import -window root '" + path.ToStdString() + "'";
  wxImage image;
  if (std::system(command.c_str()) == 0) image.LoadFile(path, wxBITMAP_TYPE_PNG);
  wxRemoveFile(path);
  wxRemoveFile(base);
  return image;
}

int colourDistance(const wxColour& a, const wxColour& b) {
  return std::max({std::abs(a.Red() - b.Red()), std::abs(a.Green() - b.Green()),
                   std::abs(a.Blue() - b.Blue())});
}

}  // namespace guitest
