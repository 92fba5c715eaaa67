// list-scale-window N: the main window with N devices. The scan answers are recorded XML
// texts in a shuffled address order; the window's own scan-timer handler reads them. Each
// step is timed from its start until the device list view has drawn itself afterwards:
//   show    the scan timer's path on a rescan: rebuild from the scan, refilter, the view drawn
//           (the first scan into the empty list is printed before the figure);
//   filter  one keystroke in the filter box (the text event, refilter, the view drawn);
//   sort    a sort by Current IP (the view resorts, then draws).
// Medians of five rounds. The last line is the figure, in CPU time of the GUI thread (the
// line before gives the wall-clock times, which a loaded machine stretches); the figure lines
// before it (bench/BenchFigure.h) also give the process's peak resident memory, the window's
// with its N rows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include "bench/BenchFigure.h"
#include "bench/PeakMemory.h"
#include "source/src/CompactControls.h"
#include "source/src/LanvoMainWindow.h"
#include "source/src/ToolkitStart.h"
#include "source/src/ViewDrawnHook.h"

namespace {

std::string deviceXml(unsigned ip, int i) {
  static const char* types[] = {"NVX Dome 2100", "NVX Bullet 4300", "NVX Encoder 8",
                                "NVX Panorama 7000"};
  char buf[1024];
  std::snprintf(buf, sizeof buf,
                "<?xml version=\"1.0\"?><root xmlns=\"OEMExtXX:device-1-0\"><device>"
                "<friendlyName>Camera</friendlyName>"
                "<serialNumber>21000107:06500123</serialNumber>"
                "<physAddress>02-4c-56-%02x-%02x-%02x</physAddress>"
                "<unitIPAddress>%u.%u.%u.%u</unitIPAddress>"
                "<ZEBPort>1756</ZEBPort><HTTPPort>80</HTTPPort><HTTPSPort>443</HTTPSPort>"
                "<unitName>Camera %05d</unitName><deviceTypeGUI>%s</deviceTypeGUI>"
                "<Lines>1</Lines></device></root>",
                (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF, ip >> 24, (ip >> 16) & 0xFF,
                (ip >> 8) & 0xFF, ip & 0xFF, i, types[i % 4]);
  return buf;
}

class BenchWindow : public LanvoMainWindow {
 public:
  explicit BenchWindow(const std::vector<std::string>* texts)
      : LanvoMainWindow(nullptr,
                        Services{[] { return true; }, [](bool) {},
                                 [] {
                                   return lanvo::LocalAdapter{
                                       lanvo::IpAddress("10.77.0.1"),
                                       lanvo::MacAddress::fromText("aa-00-00-00-00-01")};
                                 },
                                 [texts](int i, char* buffer, int length) {
                                   if (i < 0 || i >= static_cast<int>(texts->size())) return -1;
                                   const std::string& t = (*texts)[static_cast<std::size_t>(i)];
                                   int n = std::min<int>(length - 1, static_cast<int>(t.size()));
                                   std::copy_n(t.data(), n, buffer);
                                   buffer[n] = 0;
                                   return n + 1;
                                 }}) {}

  void readScan() {
    wxTimerEvent event(scanTimer);
    onScanTimer(event);
  }
  using LanvoMainWindow::deviceList;
  using LanvoMainWindow::devicesModel;
  using MainWindow::deviceListView;
  using MainWindow::filterComboBox;
};

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Wall time and the GUI thread's CPU time of one step.
struct Times {
  double wall = 0;
  double cpu = 0;
};

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  if (n < 1) n = 10000;

  std::vector<unsigned> addresses(static_cast<std::size_t>(n));
  std::iota(addresses.begin(), addresses.end(), 0x0A4D0101u);
  std::shuffle(addresses.begin(), addresses.end(), std::mt19937(7));
  std::vector<std::string> texts;
  for (int i = 0; i < n; ++i) texts.push_back(deviceXml(addresses[static_cast<std::size_t>(i)], i));

  wxApp::SetInstance(new wxApp);
  int wxArgc = 1;
  bool started = false;
  {
    ToolkitStart start;  // as the program starts it
    started = wxEntryStart(wxArgc, argv);
  }
  if (!started) {
    std::fprintf(stderr, "list-scale: no X display\n");
    return 2;
  }
  wxTheApp->CallOnInit();
  wxImage::AddHandler(new wxPNGHandler);
  wxLog::EnableLogging(false);
  CompactControls::install();

  {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    auto* w = new BenchWindow(&texts);
    int draws = 0;
    ViewDrawnHook::install(w->deviceListView, [&draws] { ++draws; });
    w->Show();
    auto settle = [&](int ms) {
      auto start = std::chrono::steady_clock::now();
      while (msSince(start) < ms) {
        while (loop.Pending()) loop.Dispatch();
        if (!loop.ProcessIdle()) wxMilliSleep(1);
      }
    };
    // Runs the loop until the view has drawn after `step`; the time of both.
    auto timed = [&](auto step) {
      int before = draws;
      auto start = std::chrono::steady_clock::now();
      double cpuStart = threadCpuMs();
      step();
      w->deviceListView->Refresh();
      while (draws == before) {
        if (loop.Pending()) loop.Dispatch();
        else loop.ProcessIdle();
      }
      return Times{msSince(start), threadCpuMs() - cpuStart};
    };
    settle(300);

    // The first scan fills the empty list: every row is new to the view, which builds its
    // whole tree (in GTK's view that takes time growing with the square of the rows).
    Times firstShow = timed([&] { w->readScan(); });
    settle(200);

    std::vector<Times> show, filter, sort;
    for (int round = 0; round < 5; ++round) {
      // Back to an unsorted, unfiltered list, settled.
      w->filterComboBox->ChangeValue(wxEmptyString);
      w->devicesModel->setFilter(L"");
      if (wxDataViewColumn* c = w->deviceListView->GetSortingColumn()) c->UnsetAsSortKey();
      settle(200);
      show.push_back(timed([&] { w->readScan(); }));
      settle(200);
      // One keystroke: "Camera 0" is already typed, the next digit narrows it.
      w->filterComboBox->ChangeValue("Camera 0");
      w->devicesModel->setFilter(L"Camera 0");
      settle(200);
      filter.push_back(timed([&] { w->filterComboBox->SetValue("Camera 01"); }));
      w->filterComboBox->ChangeValue(wxEmptyString);
      w->devicesModel->setFilter(L"");
      settle(200);
      // What a click on the Current IP header does: the column becomes the sort key and the
      // view resorts.
      sort.push_back(timed([&] {
        w->deviceListView->GetColumn(3)->SetSortOrder(round % 2 == 0);
        w->devicesModel->Resort();
      }));
      settle(100);
    }
    auto wall = [](const std::vector<Times>& v) {
      std::vector<double> ms;
      for (const Times& t : v) ms.push_back(t.wall);
      return median(ms);
    };
    auto cpu = [](const std::vector<Times>& v) {
      std::vector<double> ms;
      for (const Times& t : v) ms.push_back(t.cpu);
      return median(ms);
    };
    std::printf("rows shown %u of %d; first scan into the empty list %.1f ms (cpu %.1f ms)\n",
                w->devicesModel->GetCount(), n, firstShow.wall, firstShow.cpu);
    std::printf("wall clock: show %.1f ms, filter %.1f ms, sort %.1f ms\n", wall(show),
                wall(filter), wall(sort));
    // Showing a rescan costs at most 5 us per row: 50 ms for 10,000 rows.
    const std::string showGoal = "< " + std::to_string(std::max(1, n / 200));
    bench::printFigure("show", cpu(show), "ms", bench::Better::kLower, showGoal.c_str());
    bench::printFigure("filter", cpu(filter), "ms", bench::Better::kLower);
    bench::printFigure("sort", cpu(sort), "ms", bench::Better::kLower);
    bench::printFigure("show-wall", wall(show), "ms", bench::Better::kLower);
    bench::printFigure("filter-wall", wall(filter), "ms", bench::Better::kLower);
    bench::printFigure("sort-wall", wall(sort), "ms", bench::Better::kLower);
    bench::printFigure("first-show", firstShow.cpu, "ms", bench::Better::kLower);
    bench::printFigure("peak-rss", bench::peakResidentMb(), "MB", bench::Better::kLower);
    std::printf("peak resident memory %.1f MB\n", bench::peakResidentMb());
    // Where the memory lies: the kernel's map of the process with each mapping's resident
    // size, copied to the file LANVO_BENCH_SMAPS names.
    if (const char* path = std::getenv("LANVO_BENCH_SMAPS")) {
      std::ifstream in("/proc/self/smaps");
      std::ofstream(path) << in.rdbuf();
    }
    // The figure: the GUI thread's CPU time, which a busy shared machine does not inflate.
    std::printf("list: show %.1f ms, filter %.1f ms, sort %.1f ms for %d rows\n", cpu(show),
                cpu(filter), cpu(sort), n);
    std::fflush(stdout);
    w->Destroy();
    settle(100);
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
