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
//
// A new address that is another job's device's current address (the plan reuses what a
// moving device gives up) cannot be checked before the run: its holder answers for it. With
// an address prober set, such a job is held back until the holder's scans show it at its new
// address; then the address is asked on the wire, and the job starts only when no host
// answers (or only the holder's MAC, which the PC's neighbour table keeps a while: asked
// again). When another host answers, or the holder never leaves, the job fails with
// kAddressInUse and nothing is sent to it. Jobs that would each wait for the other (devices
// that swap addresses) can never be checked: they fail so, with nothing sent.
// Owner's thread only (the GUI thread in the window); only the PC's change and the probes of
// held addresses run elsewhere.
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
#include "source/src/devices/PlanAddressCheck.h"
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
  // `current` and `mac`, when given, are the PC's address now and its MAC: a job planned that
  // address is held back like any address a moving device gives up.
  void requestLocalChange(const IpAddress& address, const IpAddress& current = IpAddress(),
                          const MacAddress& mac = MacAddress());

  // Checks the new addresses that moving devices give up, once they are free (see above).
  // Without a prober (tests of the job logic) such jobs start with the others.
  void setAddressProber(AddressProber prober) { prober_ = std::move(prober); }
  // Jobs held back until their new address is free and checked; the MAC of the job whose
  // device holds the address now.
  struct Handover {
    MacAddress holder;
    bool swap = false;  // the holder waits for this job in turn: neither can be checked
    bool pc = false;    // the holder is this PC, whose change goes first
  };
  // The jobs startAll held back (known after startAll), by MAC.
  const std::map<MacAddress, Handover>& handovers() const { return handovers_; }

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
  void findHandovers();
  // Starts, fails or asks about the held jobs; whether any is still held.
  bool advanceHandovers();
  void stopProbe();
  bool refuse(const MacAddress& mac, const std::string& url, const std::wstring& newName,
              const IpAddress& newAddress, ConfigJob::Failure why);

  bool dhcp_ = true;
  IpAddress mask_;
  IpAddress gateway_;
  IpAddress dns_;
  IpAddress localNewAddress_;
  IpAddress localCurrent_;
  MacAddress localMac_;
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

  AddressProber prober_;
  std::map<MacAddress, Handover> handovers_;
  std::map<MacAddress, std::uint64_t> heldSince_;  // when the holder left (0: not yet)
  std::map<MacAddress, std::uint64_t> askAfter_;   // no question before this time
  // One probe at a time, on a thread of its own: the addresses of every held job ready.
  struct Probe {
    std::atomic<bool> done{false};
    std::vector<MacAddress> jobs;
    std::vector<IpAddress> addresses;
    std::vector<AddressAnswer> answers;
  };
  std::shared_ptr<Probe> probe_;
  std::thread probeThread_;
  // Reused across polls: the scan's description buffer and the parsed details.
  std::vector<char> buffer_;
  DeviceDetails details_;
};

}  // namespace lanvo
