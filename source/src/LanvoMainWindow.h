#pragma once
// The main window: the layout of MainWindow completed with icons, validators and the busy
// animation, the program's state (timers, printing object, device list) and the scan cycle.
//
// Scan cycle: starting a scan asks the discovery service for one scan and starts the
// one-shot scan timer; while that timer runs, further requests do nothing. When it fires
// (3000 ms later; the scan itself lasts 2200 ms) the window reads the published results.
// There is no periodic rescan.
//
// Network Settings panel (LanvoMainWindowApply.cpp): every edit of the Start IP fields, a check
// box or a New IP cell recomputes the address plan at once and shows its last address as End
// IP; Apply hands the ticked and renamed rows to a ConfigJobManager, which runs until the
// configuration timer sees it finish.
//
// Details area (LanvoMainWindowDetails.cpp): the DetailsPanel shows the selected row (values,
// snapshot, link) and its result; Blink LED goes to the selected row.
//
// Created once by MainApp, with no parent; GUI thread only.

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/dataview.h>
#include <wx/html/htmprint.h>
#include <wx/timer.h>

#include "source/src/MainWindow.h"
#include "source/src/config/ApplyWarnings.h"
#include "source/src/OwnPcModel.h"
#include "source/src/ScannedDevicesModel.h"
#include "source/src/TextWidths.h"
#include "source/src/config/DeviceCredentials.h"
#include "source/src/config/RunResults.h"
#include "source/src/config/RunResult.h"
#include "source/src/devices/DeviceList.h"
#include "source/src/devices/DeviceSources.h"
#include "source/src/devices/PlanAddressCheck.h"
#include "source/src/devices/ScanProblem.h"
#include "source/src/site/PlanImport.h"
#include "source/src/site/Site.h"
#include "source/src/site/SiteChanges.h"

namespace lanvo {
class ConfigJobManager;
class CredentialStore;
}  // namespace lanvo
namespace zebplus {
class ZebHeader;
class ZebInputStream;
}  // namespace zebplus

class LanvoMainWindow : public MainWindow {
 public:
  // What the window asks of the system; tests replace them.
  struct Services {
    // Whether this process may change the PC's own network settings; without the right the
    // window has no own-PC list.
    std::function<bool()> mayChangeNetworkSettings;
    // Starts one network scan whose results are published when its window ends; `onvif`:
    // ONVIF devices too (the toolbar's "ONVIF devices").
    std::function<void(bool onvif)> triggerScan;
    // Where the device list reads the PC's adapter and the published scan.
    lanvo::LocalAdapterSource localAdapter = lanvo::systemLocalAdapter();
    lanvo::DeviceInfoReader deviceInfo = lanvo::scannerDeviceInfo();
    lanvo::OnvifDeviceReader onvifDevices = lanvo::scannerOnvifDevices();
    // Why the last published scan could not listen for answers; empty when it did.
    std::function<std::string()> scanProblem = lanvo::lastScanProblem;
    // A configuration run that acts on the devices and on this PC; none: the real one.
    std::function<std::unique_ptr<lanvo::ConfigJobManager>()> newRun = nullptr;
    // Shows a folder in the desktop's file manager; false when it cannot. None: xdg-open.
    std::function<bool(const std::string& folder)> openFolder = nullptr;
    // Where device logins are kept; none: the desktop's keyring, else this session's memory.
    std::shared_ptr<lanvo::CredentialStore> credentials = nullptr;
  };

  // The real administrator check and the real discovery service.
  static Services systemServices();
  // From starting a scan to reading its results.
  static constexpr int scanDelayMs = 3000;

  // The configuration timer's period; once the PC's own address has changed (netsh) in the
  // run, it is longer.
  static constexpr int configurationPollMs = 500;
  static constexpr int configurationPollWithPcMs = 5000;

  explicit LanvoMainWindow(wxWindow* parent = nullptr, Services services = systemServices());
  ~LanvoMainWindow() override;

  // Starts a scan unless one is pending (the scan timer runs).
  void startScan();

  // The tooltip of a device list row: its device's result of the last run, the reason in
  // full; empty when it took no part in one.
  wxString resultToolTip(const wxDataViewItem& item) const;
  // The tooltip text the list showed last (GTK asks for it when the pointer rests on a row).
  const wxString& lastShownToolTip() const { return shownToolTip; }
  void noteShownToolTip(const wxString& text) { shownToolTip = text; }
  // The run report the last run wrote; empty before that or when it could not be written.
  const std::string& lastRunReport() const { return runReportPath; }

  // The site tools (LanvoMainWindowSite.cpp), also for `lanvo FILE.csv`, a dropped file and
  // tests. Each tells the user what went wrong (a message naming the line and the problem)
  // and returns false; on a bad file nothing in the list changes.
  // Reads a plan file and lays it onto the list; asks first when ticked rows or typed values
  // would be replaced. Rows not found yet are matched by later scans.
  bool importPlanFrom(const wxString& path);
  // Writes the handover report and its site file beside it; the title is the date when empty.
  bool exportSiteReportTo(const wxString& path, const wxString& title);
  // Marks the rows against a site file (or a `lanvo-cli scan --format json` output) and shows
  // the Change column, until the window closes.
  bool compareWithSite(const wxString& path);
  const lanvo::PlanImport& importedPlan() const { return planImport; }
  const lanvo::SiteComparison* siteComparison() const {
    return comparedSite ? &comparison : nullptr;
  }

 protected:
  void onRefresh(wxCommandEvent& event) override;
  // "ONVIF devices" turned on or off: a scan with or without them shows the change.
  void onOnvifToggled(wxCommandEvent& event) override;

  // Network Settings panel and the Apply command (LanvoMainWindowApply.cpp).
  void onMethodChanged(wxCommandEvent& event) override;
  void onOctetKeyDown(wxKeyEvent& event) override;
  void onAddressFieldChanged(wxCommandEvent& event) override;
  void onApplyConfiguration(wxCommandEvent& event) override;
  // Start IP, Subnet, Gateway and DNS Server from the first usable adapter, or DHCP.
  void fillNetworkDefaults();
  // Each non-null argument receives its row (unset unless all four octets are numbers from 0
  // to 255); `end` receives the plan's last address, and only when Start IP is an address.
  void readAddressFields(lanvo::IpAddress* start, lanvo::IpAddress* end, lanvo::IpAddress* mask,
                         lanvo::IpAddress* gateway, lanvo::IpAddress* dns) const;
  // Plans from the Start IP fields and redraws both lists.
  void recomputePlan();
  // The Apply button, and the busy display while a run exists.
  void updateApplyState();
  // Whether the panel's values and the rows make a run possible.
  bool applyAllowed() const;
  // The end of a run, at the scan after its result: result text, locks released, run gone.
  // When devices refused the login, the login dialog follows.
  void finishRun();
  // Results of the run (LanvoMainWindowResults.cpp). At every tick: each row's stage in the
  // Result column and Details, "K of N done" in the status line.
  void showRunProgress();
  // A status text that is shown whole: the line grows for it.
  void showStatus(const wxString& text);
  // At the run's end: the final text, the run report on disk (or why it is not there), and
  // failed rows ticked again (with their new name) so that Apply retries exactly those.
  void showRunEnd();
  void writeRunReport();
  void keepFailedRowsTicked();
  // The text for the run's end: finished, all failed, or failed for K of N.
  wxString runEndText() const;
  // The selected device's result in the Details area.
  void showDetailsResult();
  void onOpenRunReports(wxCommandEvent& event);
  // GTK asks the device list for row tooltips; they come from resultToolTip.
  void installResultToolTips();
  // A run exists and its result is known (the configuration timer has stopped): the next scan
  // to finish ends it.
  bool runResultKnown() const { return currentRun != nullptr && runResult.has_value(); }
  // Why the plan cannot be applied, in the user's words; empty when nothing conflicts.
  wxString conflictSummary() const;
  // Tells the user why the plan cannot be applied (addresses it cannot hand out, or nothing to
  // do) and returns true; false, saying nothing, when it can. Asked at Apply and again when
  // the run starts, after the address check.
  bool refuseApply(const lanvo::ApplyWarnings& check);
  // The run itself once its addresses are checked: the warnings, the jobs, the timers.
  void startConfiguration();
  // The run itself, once the remembered logins are read: jobs, the PC's change, the timer.
  void launchRun();
  // Reads the remembered device logins on a thread of its own (the keyring may show its
  // unlock prompt), once per run; the run starts when it is done.
  void startLoginLookup();
  void finishLoginLookup();
  // The kept login to send to the row's device; none (its default login) when the user does
  // not want it sent. A device whose MAC another row reports too, or that is not at the
  // address or of the type its login was kept for, may be another host: asked first, once
  // per device and run (`asked` keeps the answers).
  std::optional<lanvo::DeviceCredentials> loginToSend(const lanvo::DeviceEntry& row,
                                                      std::map<lanvo::MacAddress, bool>& asked);
  // At a run's end: the kept logins of devices the run gave another address follow them, on
  // the login thread (the keyring is written), so the next run does not ask about them.
  void followMovedLogins();
  // Forgets the device's login, this session's and the remembered one, and says so.
  void forgetLogin(const lanvo::MacAddress& mac);
  // Forgets the saved login of the device shown in Details.
  void onForgetLogin(wxCommandEvent& event) override;
  // Writes the plan's last address into the End IP fields.
  void showEndIp();

  // The check between Apply and the run (LanvoMainWindowAddressCheck.cpp): the final plan's
  // new addresses asked on the wire, round by round on a thread of its own, while the window
  // stays responsive; the run starts only when no planned address is in use and the plan did
  // not move meanwhile.
  void startAddressCheck();
  void askNextAddresses();
  void onAddressAnswers(const std::vector<lanvo::AddressAnswer>& answers);
  void finishAddressCheck();
  // Ends a check's thread (the window closes): it stops asking and is waited for.
  void stopAddressCheck();
  // The checked rows' new addresses, to see whether the plan moved during the check.
  std::vector<std::pair<lanvo::MacAddress, lanvo::IpAddress>> planSnapshot() const;

  // Device logins (LanvoMainWindowLogin.cpp). The devices of the current run whose login was
  // refused.
  std::vector<lanvo::MacAddress> refusedLogins() const;
  // Asks once for the login of these devices; after OK it is kept (and remembered if asked
  // for) and exactly these rows are ticked, so that Apply retries them.
  void askForLogins(const std::vector<lanvo::MacAddress>& devices);
  // The devices of the current run that asked for their password in plain text (it was not
  // sent).
  std::vector<lanvo::MacAddress> plainLoginsAsked() const;
  // Asks once per device whether its password may go in plain text; the devices the user
  // allows are ticked and get it in the next run only.
  void askForPlainLogins(const std::vector<lanvo::MacAddress>& devices);
  // The devices whose password may go in plain text in the next run (then forgotten).
  std::set<lanvo::MacAddress> plainLoginAllowed;
  // Ticks these rows (with `only`, unticks the others) and runs the plan again, so that Apply
  // retries them.
  void tickDevices(const std::vector<lanvo::MacAddress>& devices, bool only);
  // The check-box header image and, unless a run's display is up, the "n devices selected" text.
  void updateSelectionSummary();
  // Every question to the user (Yes/No warnings) goes through here; returns wxYES or wxNO.
  virtual int showMessageBox(const wxString& message, const wxString& caption, long style);

  // The device lists and the filter (LanvoMainWindowList.cpp).
  void onFilterKillFocus(wxFocusEvent& event) override;
  void onFilterTextChanged(wxCommandEvent& event) override;
  void onFilterEnter(wxCommandEvent& event) override;
  void onClearFilter(wxCommandEvent& event) override;
  // Puts the filter text at the top of the combo box's history, once.
  void addFilterToHistory();
  // Tells both list views that every row may have changed.
  void refreshDeviceViews();
  // Gives the own-PC list's columns the device list's widths.
  void syncOwnPcColumnWidths();
  // Makes the own-PC list exactly one row high, once its row has a height on screen.
  void fitOwnPcListToOneRow();
  // Every column of the device list inside the list's width: Name, Type and Result give up
  // room toward their headers so the address columns stay whole; Result is only as wide as
  // its header until a run has results.
  void fitDeviceColumns();
  // When the device list's rows, in the view's order, are still sorted by the key the view
  // last sorted by, redraws the list and says so (ScannedDevicesModel::refreshAllRows).
  bool redrawDeviceListIfInOrder();
  // Selects the item if it is a row of the device list, else clears the selection; no event.
  void reselect(const wxDataViewItem& item);
  // Space in either list toggles the check box of the row that has the keyboard focus;
  // Ctrl+A in the device list ticks all its shown rows (or unticks them) as the header's
  // check box does; Escape in the filter empties it.
  void onListKey(wxKeyEvent& event);
  // The header check box's click: every shown row ticked, or all unticked when all were.
  void tickAllShownRows();
  // Toggles the row's check box as a click on it does; false when the model refused (a run).
  bool toggleCheck(wxDataViewCtrl* view, const wxDataViewItem& item);
  // A row activated on its check box toggles it: what a screen reader's "toggle" of the box
  // does on GTK (the toolkit reports it as the row's activation), and Enter there. A double
  // click, whose two clicks toggled the box already, is left alone.
  void onItemActivated(wxDataViewEvent& event);

  // Export, print and help (LanvoMainWindowExport.cpp).
  void onExport(wxCommandEvent& event) override;
  void onPrint(wxCommandEvent& event) override;
  void onHelp(wxCommandEvent& event) override;
  void onHelpOk(wxCommandEvent& event);
  void onHelpClose(wxCloseEvent& event);
  // Writes the list as CSV to `path` through a file beside it; false when nothing was written.
  bool exportCsvTo(const wxString& path) const;
  // The list as the HTML table the print preview shows.
  wxString printHtml() const;
  wxWindow* createHelpView(wxWindow* parent) const;
  // The built-in help page (XHTML).
  static wxString helpPage();
  // Help shows its page in a web engine where the toolkit has one; else in its HTML window.
  bool helpUsesWebView = true;

  void onImportPlan(wxCommandEvent& event) override;
  void onExportReport(wxCommandEvent& event) override;
  void onCompareSite(wxCommandEvent& event) override;
  // After each scan: the plan's rows found now, the marks against the saved site again.
  void siteAfterScan();
  // "Plan: ..." and "Since ...: ..." in the status line, with the plan's rows not found yet
  // in its tooltip.
  void showSiteStatus();
  void setUpChangeColumn();

  // Handlers the window binds itself.
  virtual void onColumnHeaderClick(wxDataViewEvent& event);
  virtual void onColumnSorted(wxDataViewEvent& event);
  virtual void onSelectionChanged(wxDataViewEvent& event);
  virtual void onItemValueChanged(wxDataViewEvent& event);
  virtual void onDeviceListPaint(wxPaintEvent& event);

  virtual void onScanTimer(wxTimerEvent& event);
  // Polls the run and scans on every tick; shows the result when the run is final
  // (LanvoMainWindowConfigRun.cpp).
  virtual void onConfigurationTimer(wxTimerEvent& event);

  // The details area (LanvoMainWindowDetails.cpp): Blink LED goes to the selected row.
  void onBlinkLed(wxCommandEvent& event) override;

  Services services;
  wxTimer scanTimer;
  wxTimer configurationTimer;
  std::unique_ptr<wxHtmlEasyPrinting> printing;
  wxFrame* helpWindow = nullptr;
  std::unique_ptr<lanvo::ConfigJobManager> currentRun;  // from Apply to the end of the run
  // How the PC's own change ended, once the run has seen it end; empty before and without one.
  wxString ownPcResult;
  // The run's final result, from the tick that saw it until the run ends; none while it is busy.
  std::optional<lanvo::RunResult> runResult;
  // From Apply to the start of the run, in Manual mode; GUI thread only.
  std::unique_ptr<lanvo::PlanAddressCheck> addressCheck;
  std::vector<std::pair<lanvo::MacAddress, lanvo::IpAddress>> planAtApply;
  // Asks one round; its answers come back to the GUI thread through CallAfter.
  std::thread addressCheckThread;
  // From Apply to the start of the run, while the remembered logins are read.
  std::thread loginLookupThread;
  bool loginLookupRunning = false;
  std::shared_ptr<std::atomic<bool>> addressCheckCancelled =
      std::make_shared<std::atomic<bool>>(false);
  // How many rows are marked, shown by the check column's header box; the value is also the
  // index of that box's image in checkBoxImages.
  enum class HeaderCheck : std::size_t { kNone, kSome, kAll };
  HeaderCheck headerCheckState = HeaderCheck::kNone;
  int resultColumnWidth = 0;  // Result with its longest stage, where the list has the room
  // The shown names' and types' widths in the device list's font (fitDeviceColumns).
  TextWidths shownTextWidths{deviceListView};
  // Unchecked, undetermined, checked (by HeaderCheck); drawn by the native renderer at
  // construction.
  std::array<wxBitmapBundle, 3> checkBoxImages;  // at 1x and 2x
  lanvo::DeviceList deviceList;
  // Each device's result of the last run, by MAC address; the list model reads it.
  lanvo::RunResults runResults;
  wxString shownToolTip;
  std::string runReportPath;
  lanvo::PlanImport planImport;
  std::optional<lanvo::Site> comparedSite;
  lanvo::SiteComparison comparison;
  // Owned by their views; ownPcModel is null without an own-PC list.
  ScannedDevicesModel* devicesModel = nullptr;
  OwnPcModel* ownPcModel = nullptr;

 private:
  // The columns of both lists, and the own-PC list only for a privileged process.
  void setUpDeviceLists();
  void setUpOwnPcList();
  void drawCheckBoxImages();
  void setOctetValidators();
  void bindOwnEvents();
  wxDataViewColumn* checkColumn() const;
  void clearDetails();
  // After a rescan: Details shows the device it showed as the scan found it now (a run may
  // have given it another address or name), when exactly one row has its MAC.
  void refreshShownDevice();
};
