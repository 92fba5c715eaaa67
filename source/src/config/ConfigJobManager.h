#pragma once
// ConfigJobManager: all jobs of one configuration run, and the PC's own address change.
//
// The Apply command (and lanvo-cli configure) create one manager per run:
//   ConfigJobManager run;
//   run.setNetwork(mask, gateway, dns);            // manual mode; without it the run is DHCP
//   run.addJob(true, mac, "http://10.0.0.5:80", L"Entrance", newIp);
//   run.requestLocalChange(pcAddress);             // optional
//   run.startAll();
//   ... every tick: trigger a scan, then  RunResult r = run.poll();   // until isFinal(r)
// poll() reads the latest published scan (through the DeviceInfoReader) and updates every job;
// a device counts for a job when its MAC address and its HTTP port both match, or when the
// scan knows it only from its short binary answer (no HTTP port, matched by MAC alone).
// A row that addJob refuses still belongs to the run: it becomes a job that failed before
// anything was sent (refused()), and the run's result counts it as failed.
// Destroying the manager destroys every job (each unregisters its callback context first).
// Owner's thread only (the GUI thread in the window); only the PC's change runs elsewhere.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "source/src/config/ConfigJob.h"
#include "source/src/config/ConfigLink.h"
#include "source/src/config/RunResult.h"
#include "source/src/devices/DeviceDetails.h"
#include "source/src/devices/DeviceSources.h"
#include "source/src/devices/IpAddress.h"
#include "source/src/devices/MacAddress.h"
#include "source/src/localnet/LocalAddressChange.h"

namespace lanvo {

// The PC's own change as startAll hands it on: DHCP, or address, mask and gateway.
struct LocalChangeRequest {
  bool dhcp = true;
  IpAddress address;
  IpAddress mask;
  IpAddress gateway;
};
// Carries the change out and says how it ended. The default changes the first usable adapter
// through netsh and blocks until netsh is done (at most a password prompt and the change's
// 25 s, netsh_limits::kWorstCaseMs); the manager runs it on a thread of its own.
using LocalChanger = std::function<LocalChangeOutcome(const LocalChangeRequest&)>;
LocalChanger systemLocalChanger();

class ConfigJobManager {
 public:
  using JobMap = std::map<MacAddress, std::unique_ptr<ConfigJob>>;

  explicit ConfigJobManager(DeviceInfoReader reader = scannerDeviceInfo(),
                            ConfigLink& link = ConfigLink::system(),
                            LocalChanger localChanger = systemLocalChanger());
  ~ConfigJobManager();
  ConfigJobManager(const ConfigJobManager&) = delete;
  ConfigJobManager& operator=(const ConfigJobManager&) = delete;

  // Manual mode: the settings every checked job receives. Clears the DHCP flag.
  void setNetwork(const IpAddress& mask, const IpAddress& gateway, const IpAddress& dns);

  // False for an all-zero MAC, an empty URL, a checked manual-mode row without a new address
  // or without the manager's mask, and a MAC that already has a job: such a row becomes a
  // failed job in refused() (its failure says why) and sends nothing. An unchecked row
  // becomes a rename-only job.
  bool addJob(bool checked, const MacAddress& mac, const std::string& url,
              const std::wstring& newName, const IpAddress& newAddress);

  // The PC's own change: `address` in manual mode; in DHCP mode the PC switches to DHCP.
  void requestLocalChange(const IpAddress& address);

  // The PC's change first, then every job in ascending MAC order. The PC's change runs on a
  // thread of its own, so startAll returns at once; the jobs start at the first poll after
  // it has ended (the devices are reached by MAC, from whatever address the PC then has).
  void startAll();

  // Updates every unfinished job from the latest scan; kBusy while the PC's change or any job
  // is busy, else kFailed when any job failed or was refused or the PC's change did not
  // happen, kSucceeded when all are done, kNothingStarted when no job has left state 0 (or
  // none exists) and the PC's change, if any, was made.
  RunResult poll();

  // How the PC's change ended, once a poll has seen it end; nullopt before and without one.
  std::optional<LocalChangeOutcome> localOutcome() const { return localOutcome_; }

  bool dhcp() const { return dhcp_; }
  bool localChange() const { return localChange_; }
  const JobMap& jobs() const { return jobs_; }
  // The rows addJob refused, in the order they were offered; every one has failed.
  const std::vector<std::unique_ptr<ConfigJob>>& refused() const { return refused_; }

 private:
  static int fold(int result, int jobValue);
  void startJobs();
  bool refuse(const MacAddress& mac, const std::string& url, const std::wstring& newName,
              const IpAddress& newAddress, ConfigJob::Failure why);

  bool dhcp_ = true;
  IpAddress mask_;
  IpAddress gateway_;
  IpAddress dns_;
  IpAddress localNewAddress_;
  bool localChange_ = false;
  JobMap jobs_;
  std::vector<std::unique_ptr<ConfigJob>> refused_;

  DeviceInfoReader reader_;
  ConfigLink& link_;
  LocalChanger localChanger_;
  // The PC's change while it runs: written by its thread, read here once `done` is set.
  struct LocalTask {
    std::atomic<bool> done{false};
    LocalChangeOutcome outcome = LocalChangeOutcome::kNotRun;
  };
  std::shared_ptr<LocalTask> localTask_;
  std::thread localThread_;
  std::optional<LocalChangeOutcome> localOutcome_;
  bool jobsStarted_ = false;
  // Reused across polls: the scan's description buffer and the parsed details.
  std::vector<char> buffer_;
  DeviceDetails details_;
};

}  // namespace lanvo
