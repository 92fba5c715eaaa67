// Fuzz target over the plan-file reader of `lanvo-cli configure`: any bytes as a plan file.
// Checked beyond "no crash": every row read has a MAC, no MAC is planned twice, and no error
// message holds a control character (messages go to the installer's terminal).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "source/src/devices/Utf8.h"
#include "source/src/site/PlanFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> bytes(data, data + size);
  const lanvo::PlanFile plan = lanvo::readPlanText(std::string_view(bytes.data(), bytes.size()));
  std::set<lanvo::MacAddress> macs;
  for (const lanvo::PlanRow& row : plan.rows) {
    if (row.line < 2 || !macs.insert(row.mac).second) std::abort();
    if (row.name && row.name->empty()) std::abort();
  }
  for (const std::string& e : plan.errors)
    if (lanvo::hasControlCharacter(e)) std::abort();
  return 0;
}
