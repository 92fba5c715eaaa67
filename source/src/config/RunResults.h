#pragma once
// RunResults: each device's result of the last configuration run, kept by MAC address, so a
// row shows its result also after the scans rebuilt the list. The window refreshes it from the
// run at every configuration tick and clears it when the next run starts; the list models,
// the Details area and the run report read it.
//
// Owner's thread only (the GUI thread in the window).
#include <map>

#include "source/src/config/ConfigJobManager.h"
#include "source/src/config/DeviceResult.h"
#include "source/src/devices/MacAddress.h"

namespace lanvo {

class RunResults {
 public:
  struct Counts {
    int done = 0;
    int failed = 0;
    int total = 0;
    bool finished() const { return done + failed == total; }
  };

  void clear() { results_.clear(); }
  // Takes the current stage of every job of the run.
  void update(const ConfigJobManager& run);
  // A row that got no job (its MAC address unusable or taken by another row).
  void set(const MacAddress& mac, const DeviceResult& result) { results_[mac] = result; }

  // The device's result; nullptr when it took no part in the last run.
  const DeviceResult* find(const MacAddress& mac) const;
  Counts counts() const;
  bool empty() const { return results_.empty(); }
  const std::map<MacAddress, DeviceResult>& all() const { return results_; }

 private:
  std::map<MacAddress, DeviceResult> results_;
};

// The order of the Result column, ascending: failed first, then the runs still going, then
// done, then rows without a result; failures by their reason. -1, 0 or 1.
int compareResults(const DeviceResult* a, const DeviceResult* b);

}  // namespace lanvo
