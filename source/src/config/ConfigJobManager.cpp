#include "source/src/config/ConfigJobManager.h"

#include <cstdlib>
#include <cstring>

#include "platform/DescriptorLimit.h"
#include "source/src/localnet/AdapterTable.h"
#include "source/src/localnet/LocalAddressChange.h"
#include "source/src/localnet/MonotonicClock.h"

namespace lanvo {

namespace {
constexpr int kBufferSize = 4096;
// A held address answered only by its holder's MAC (the PC's neighbour entry outlives the
// move by up to a minute) is asked again after this pause, until the job's missing limit.
constexpr std::uint64_t kAskAgainMs = 1000;

bool moves(const ConfigJob& job) {
  return job.dhcp() || (job.newAddress().isSet() && !(job.newAddress() == job.hostAddress()));
}
}  // namespace

LocalChanger systemLocalChanger() {
  return [](const LocalChangeRequest& change) {
    const MacAddress mac = adapterMac();
    if (change.dhcp) return changeLocalAdapter(mac, IpAddress(), IpAddress(), IpAddress());
    // An unset address would mean DHCP to the address change; never switch the PC by accident.
    if (!change.address.isSet()) return LocalChangeOutcome::kRefused;
    return changeLocalAdapter(mac, change.address, change.mask, change.gateway);
  };
}

ConfigJobManager::ConfigJobManager(DeviceInfoReader reader, ConfigLink& link,
                                   LocalChanger localChanger)
    : reader_(std::move(reader)), link_(link), localChanger_(std::move(localChanger)) {}

ConfigJobManager::~ConfigJobManager() {
  stopProbe();
  if (!localThread_.joinable()) return;
  // A run abandoned while the PC's change still runs (the window closes): the change goes on
  // to its end on its own; its thread holds what it uses.
  if (localTask_->done.load(std::memory_order_acquire)) localThread_.join();
  else localThread_.detach();
}

void ConfigJobManager::setNetwork(const IpAddress& mask, const IpAddress& gateway,
                                  const IpAddress& dns) {
  mask_ = mask;
  gateway_ = gateway;
  dns_ = dns;
  dhcp_ = false;
}

bool ConfigJobManager::addJob(bool checked, const MacAddress& mac, const std::string& url,
                              const std::wstring& newName, const IpAddress& newAddress) {
  using Failure = ConfigJob::Failure;
  if (mac.isZero()) return refuse(mac, url, newName, newAddress, Failure::kRefusedNoMac);
  if (url.empty()) return refuse(mac, url, newName, newAddress, Failure::kRefusedNoUrl);
  if (checked && !dhcp_ && !(newAddress.isSet() && mask_.isSet()))
    return refuse(mac, url, newName, newAddress, Failure::kRefusedNoAddress);
  if (jobs_.contains(mac)) return refuse(mac, url, newName, newAddress, Failure::kRefusedDuplicate);
  auto job = std::make_unique<ConfigJob>(mac, url, link_);
  if (checked) {
    if (dhcp_) {
      job->setDhcp(true);
    } else {
      job->setAddresses(newAddress, mask_, gateway_, dns_);
    }
  }
  job->setNewName(newName);
  jobs_.emplace(mac, std::move(job));
  return true;
}

bool ConfigJobManager::refuse(const MacAddress& mac, const std::string& url,
                              const std::wstring& newName, const IpAddress& newAddress,
                              ConfigJob::Failure why) {
  // Kept with what the row asked for, so the run's report can show it; never started.
  auto job = std::make_unique<ConfigJob>(mac, url, link_);
  job->setAddresses(newAddress, mask_, gateway_, dns_);
  job->setDhcp(dhcp_ && why != ConfigJob::Failure::kRefusedNoAddress);
  job->setNewName(newName);
  job->refuse(why);
  refused_.push_back(std::move(job));
  return false;
}

void ConfigJobManager::requestLocalChange(const IpAddress& address, const IpAddress& current,
                                          const MacAddress& mac) {
  localNewAddress_ = address;
  localCurrent_ = current;
  localMac_ = mac;
  localChange_ = true;
}

void ConfigJobManager::startAll() {
  // Devices in their client step each hold a connection; many of them at once must not run
  // into the default soft limit of descriptors.
  platform::raiseDescriptorLimit();
  if (localChange_ && localChanger_) {
    LocalChangeRequest change;
    change.dhcp = dhcp_;
    if (!dhcp_) {
      change.address = localNewAddress_;
      change.mask = mask_;
      change.gateway = gateway_;
    }
    localTask_ = std::make_shared<LocalTask>();
    localThread_ = std::thread([task = localTask_, changer = localChanger_, change] {
      task->outcome = changer(change);
      task->done.store(true, std::memory_order_release);
    });
    return;
  }
  startJobs();
}

void ConfigJobManager::stopProbe() {
  if (!probeThread_.joinable()) return;
  // A run abandoned during a probe: the probe ends on its own (seconds); its thread holds
  // what it uses.
  if (probe_->done.load(std::memory_order_acquire)) probeThread_.join();
  else probeThread_.detach();
}

void ConfigJobManager::findHandovers() {
  if (!prober_ || dhcp_) return;
  std::map<std::uint32_t, MacAddress> holderOf;  // current address -> moving job
  for (const auto& [mac, job] : jobs_)
    if (moves(*job) && job->hostAddress().isIPv4() && job->hostAddress().isSet())
      holderOf.emplace(job->hostAddress().toHostOrder(), mac);
  const bool pcMoves = localChange_ && localCurrent_.isIPv4() && localCurrent_.isSet() &&
                       !(localNewAddress_ == localCurrent_);
  for (const auto& [mac, job] : jobs_) {
    if (!job->newAddress().isIPv4() || !job->newAddress().isSet()) continue;
    if (pcMoves && job->newAddress() == localCurrent_) {
      handovers_[mac] = Handover{localMac_, false, true};
      continue;
    }
    const auto h = holderOf.find(job->newAddress().toHostOrder());
    if (h != holderOf.end() && !(h->second == mac)) handovers_[mac].holder = h->second;
  }
  // A job whose chain of holders leads back to it waits for itself.
  for (auto& [mac, handover] : handovers_) {
    if (handover.pc) continue;  // the PC changes first
    MacAddress at = handover.holder;
    for (std::size_t steps = 0; steps <= handovers_.size(); ++steps) {
      if (at == mac) {
        handover.swap = true;
        break;
      }
      const auto next = handovers_.find(at);
      if (next == handovers_.end()) break;
      at = next->second.holder;
    }
  }
}

void ConfigJobManager::startJobs() {
  jobsStarted_ = true;
  findHandovers();
  for (auto& [mac, job] : jobs_)
    if (!handovers_.contains(mac)) job->start();
}

bool ConfigJobManager::advanceHandovers() {
  const std::uint64_t now = monotonicMs();
  if (probe_ && probe_->done.load(std::memory_order_acquire)) {
    probeThread_.join();
    for (std::size_t i = 0; i < probe_->jobs.size() && i < probe_->answers.size(); ++i) {
      const MacAddress& mac = probe_->jobs[i];
      const AddressAnswer& answer = probe_->answers[i];
      ConfigJob& job = *jobs_.at(mac);
      const MacAddress& holder = handovers_.at(mac).holder;
      if (answer.state == AddressAnswer::State::InUse && answer.mac == holder) {
        askAfter_[mac] = now + kAskAgainMs;  // the table still shows the holder
        continue;
      }
      handovers_.erase(mac);
      if (answer.state == AddressAnswer::State::InUse) job.refuseInUse(answer.mac);
      else job.start();  // free, or not checkable (outside every link), as the plan's check
    }
    probe_.reset();
  }
  std::vector<MacAddress> ready;
  for (auto it = handovers_.begin(); it != handovers_.end();) {
    const MacAddress mac = it->first;
    ConfigJob& job = *jobs_.at(mac);
    const Handover& h = it->second;
    // The jobs start once the PC's change has ended, so its outcome is known here.
    const ConfigJob* holder = h.pc ? nullptr : jobs_.at(h.holder).get();
    const bool left = h.pc ? localOutcome_ == LocalChangeOutcome::kChanged
                           : holder->addressTaken() || holder->state() == ConfigJob::kDone;
    const bool stays = h.pc ? !left : holder->finished() && !left;
    if (h.swap || stays) {
      // Its holder stays where it is: the address is its, and nothing goes out.
      job.refuseInUse(h.holder);
      it = handovers_.erase(it);
      continue;
    }
    if (left && heldSince_[mac] == 0) heldSince_[mac] = now;
    if (left && now - heldSince_[mac] > ConfigJob::kMissingMs) {
      job.refuseInUse(h.holder);  // the PC's table never let go of the holder's MAC
      it = handovers_.erase(it);
      continue;
    }
    if (left && !probe_ && now >= askAfter_[mac]) ready.push_back(mac);
    ++it;
  }
  if (!ready.empty()) {
    probe_ = std::make_shared<Probe>();
    probe_->jobs = ready;
    for (const MacAddress& mac : ready) probe_->addresses.push_back(jobs_.at(mac)->newAddress());
    probeThread_ = std::thread([probe = probe_, prober = prober_] {
      probe->answers = prober(probe->addresses, {});
      probe->done.store(true, std::memory_order_release);
    });
  }
  return !handovers_.empty();
}

int ConfigJobManager::fold(int result, int jobValue) {
  switch (result) {
    case 0: return jobValue;
    case ConfigJob::kDone:
      return jobValue == ConfigJob::kFailed || jobValue == ConfigJob::kWaiting ? jobValue : result;
    case ConfigJob::kFailed: return jobValue == ConfigJob::kWaiting ? jobValue : result;
    default: return result;
  }
}

RunResult ConfigJobManager::poll() {
  if (!jobsStarted_) {
    if (!localTask_) return RunResult::kNothingStarted;  // not started
    if (!localTask_->done.load(std::memory_order_acquire)) return RunResult::kBusy;
    localThread_.join();
    localOutcome_ = localTask_->outcome;
    startJobs();
  }
  std::map<MacAddress, ConfigJob*> unseen;
  for (auto& [mac, job] : jobs_) unseen.emplace(mac, job.get());

  int result = 0;
  for (const auto& job : refused_) result = fold(result, job->foldValue());
  if (reader_) {
    // Zeroed once; the bytes a read leaves behind are cleared after it.
    buffer_.assign(kBufferSize, 0);
    for (int index = 0; !unseen.empty(); ++index) {
      const int read = reader_(index, buffer_.data(), kBufferSize - 1);
      if (read < 0) break;
      const std::size_t length = strnlen(buffer_.data(), kBufferSize);
      details_.assign(std::string_view(buffer_.data(), length));
      std::memset(buffer_.data(), 0,
                  std::min<std::size_t>(kBufferSize, std::max<std::size_t>(length + 1, read)));

      const auto found = unseen.find(MacAddress::fromText(details_.view("physAddress")));
      if (found == unseen.end()) continue;
      ConfigJob& job = *found->second;
      // Another HTTP port is another device behind the same MAC (or a proxy): not this job's.
      // A device known only from its short binary answer reports no port at all; its MAC
      // address alone says it is this job's device.
      const auto port = static_cast<std::uint16_t>(std::atoi(details_.text("HTTPPort").c_str()));
      if (port != 0 && port != job.port()) continue;
      job.update(details_);
      result = fold(result, job.foldValue());
      unseen.erase(found);
    }
  }
  const DeviceDetails missing;
  for (auto& [mac, job] : unseen) {
    job->update(missing);
    result = fold(result, job->foldValue());
  }
  if (localOutcome_ && *localOutcome_ != LocalChangeOutcome::kChanged)
    result = fold(result, ConfigJob::kFailed);
  if (advanceHandovers()) result = fold(result, ConfigJob::kWaiting);
  // A held job started or failed just now counts as it stands.
  for (const auto& [mac, job] : jobs_)
    if (job->state() != ConfigJob::kCreated) result = fold(result, job->foldValue());
  return static_cast<RunResult>(result);
}

}  // namespace lanvo
