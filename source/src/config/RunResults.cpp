/*
 * Keeps the latest result for each MAC address, counts them and gives them an order for sorting.
 */
#include "source/src/config/RunResults.h"

namespace lanvo {
namespace {

int rank(const DeviceResult* r) {
  if (r == nullptr || r->stage == DeviceResult::Stage::kNone) return 3;
  if (r->stage == DeviceResult::Stage::kFailed) return 0;
  if (r->stage == DeviceResult::Stage::kDone) return 2;
  return 1;
}

}  // namespace

void RunResults::update(const ConfigJobManager& run) {
  // Overwrites by MAC address and removes nothing, so entries made by set() for rows without a job
  // stay.
  for (const auto& [mac, job] : run.jobs()) results_[mac] = resultOf(*job);
}

const DeviceResult* RunResults::find(const MacAddress& mac) const {
  const auto it = results_.find(mac);
  return it == results_.end() ? nullptr : &it->second;
}

RunResults::Counts RunResults::counts() const {
  Counts c;
  for (const auto& [mac, r] : results_) {
    // A job in another stage adds only to the total, which keeps finished() false.
    c.done += r.stage == DeviceResult::Stage::kDone;
    c.failed += r.stage == DeviceResult::Stage::kFailed;
  }
  c.total = static_cast<int>(results_.size());
  return c;
}

int compareResults(const DeviceResult* a, const DeviceResult* b) {
  const int ra = rank(a);
  const int rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  // Rank 0 is a failed result, so past this line neither pointer is null.
  if (ra != 0) return 0;
  const int c = a->reason.compare(b->reason);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace lanvo
