#include "source/src/config/ConfigJobManager.h"

#include <cstdlib>
#include <cstring>

#include "platform/DescriptorLimit.h"
#include "source/src/localnet/AdapterTable.h"
#include "source/src/localnet/LocalAddressChange.h"

namespace lanvo {

namespace {
constexpr int kBufferSize = 4096;
}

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

void ConfigJobManager::requestLocalChange(const IpAddress& address) {
  localNewAddress_ = address;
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

void ConfigJobManager::startJobs() {
  jobsStarted_ = true;
  for (auto& [mac, job] : jobs_) job->start();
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
  return static_cast<RunResult>(result);
}

}  // namespace lanvo
