#include "source/src/config/ConfigJobManager.h"

#include <cstdlib>
#include <cstring>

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

ConfigJobManager::ConfigJobManager(DeviceInfoReader reader, ConfigLink& link, LocalChanger localChanger)
    : reader_(std::move(reader)), link_(link), localChanger_(std::move(localChanger)) {}

ConfigJobManager::~ConfigJobManager() {
  if (!localThread_.joinable()) return;
  // A run abandoned while the PC's change still runs (the window closes): the change goes on
  // to its end on its own; its thread holds what it uses.
  if (localTask_->done.load(std::memory_order_acquire))
    localThread_.join();
  else
    localThread_.detach();
}

void ConfigJobManager::setNetwork(const IpAddress& mask, const IpAddress& gateway, const IpAddress& dns) {
  mask_ = mask;
  gateway_ = gateway;
  dns_ = dns;
  dhcp_ = false;
}

bool ConfigJobManager::addJob(bool checked, const MacAddress& mac, const std::string& url, const std::wstring& newName,
                              const IpAddress& newAddress) {
  if (mac.isZero() || url.empty()) return false;
  if (checked && !dhcp_ && !(newAddress.isSet() && mask_.isSet())) return false;
  if (jobs_.contains(mac)) return false;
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

void ConfigJobManager::requestLocalChange(const IpAddress& address) {
  localNewAddress_ = address;
  localChange_ = true;
}

void ConfigJobManager::startAll() {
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
    case ConfigJob::kDone: return jobValue == ConfigJob::kFailed || jobValue == ConfigJob::kWaiting ? jobValue : result;
    case ConfigJob::kFailed: return jobValue == ConfigJob::kWaiting ? jobValue : result;
    default: return result;
  }
}

int ConfigJobManager::poll() {
  if (!jobsStarted_) {
    if (!localTask_) return 0;  // not started
    if (!localTask_->done.load(std::memory_order_acquire)) return ConfigJob::kWaiting;
    localThread_.join();
    localOutcome_ = localTask_->outcome;
    startJobs();
  }
  std::map<MacAddress, ConfigJob*> unseen;
  for (auto& [mac, job] : jobs_) unseen.emplace(mac, job.get());

  int result = 0;
  if (reader_) {
    // Zeroed once; the bytes a read leaves behind are cleared after it.
    buffer_.assign(kBufferSize, 0);
    for (int index = 0; !unseen.empty(); ++index) {
      const int read = reader_(index, buffer_.data(), kBufferSize - 1);
      if (read < 0) break;
      const std::size_t length = strnlen(buffer_.data(), kBufferSize);
      details_.assign(std::string_view(buffer_.data(), length));
      std::memset(buffer_.data(), 0, std::min<std::size_t>(kBufferSize, std::max<std::size_t>(length + 1, read)));

      const auto found = unseen.find(MacAddress::fromText(details_.view("physAddress")));
      if (found == unseen.end()) continue;
      ConfigJob& job = *found->second;
      // Another HTTP port is another device behind the same MAC (or a proxy): not this job's.
      if (static_cast<std::uint16_t>(std::atoi(details_.text("HTTPPort").c_str())) != job.port()) continue;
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
  if (localOutcome_ && *localOutcome_ != LocalChangeOutcome::kChanged) result = fold(result, ConfigJob::kFailed);
  return result;
}

}  // namespace lanvo
