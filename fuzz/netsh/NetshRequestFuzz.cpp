// Any bytes, split at zero bytes, as lanvo-netsh's arguments: a request is accepted only in
// a form whose plan holds nothing but checked values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/netsh/NetshPlan.h"
#include "tools/netsh/NetshRequest.h"

using namespace lanvo::netsh;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += static_cast<char>(data[i]);
  }
  std::string error;
  std::optional<NetshRequest> r = parseNetshRequest(args, error);
  if (!r) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (!isSafeName(r->name) || (!r->dhcp && (r->prefix < 1 || r->prefix > 32))) std::abort();
  for (const Step& s : iproutePlan(*r, r->name, true)) {
    for (const std::string& a : s.argv)
      if (!a.empty() && a[0] == '-' && a != "-4" && a != "-1" && a != "-x" && a != "-pf" && a != "-lf" &&
          a != "-batch" && a != "-")
        std::abort();
    // lanvo-netsh hands ip only names that stay one word in a batch line: no quoting, no
    // comment, no line break can reach ip's reader then.
    if (batchSafeName(r->name) && s.input.find_first_of("\"'#\\\r") != std::string::npos) std::abort();
  }
  networkManagerPlan(*r, r->name);
  return 0;
}
