// Any bytes, split at zero bytes, as lanvo-netsh's arguments: a request is accepted only in
// a form whose plan holds nothing but checked values, with a gateway inside the new subnet.
// The same bytes as ip's output: what is read back is replayed only as plain words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/netsh/LinkSnapshot.h"
#include "tools/netsh/NetshPlan.h"
#include "tools/netsh/NetshRequest.h"

using namespace lanvo::netsh;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += static_cast<char>(data[i]);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<LinkSnapshot> saved = parseLinkSnapshot(text, text)) {
    if (restoreBatch(*saved, "lab0").find_first_of("\"'#\\\r;") != std::string::npos) std::abort();
  }

  std::string error;
  std::optional<NetshRequest> r = parseNetshRequest(args, error);
  if (!r) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (!isSafeName(r->name) || (!r->dhcp && (r->prefix < 1 || r->prefix > 32))) std::abort();
  if (r->gateway &&
      (((*r->gateway ^ r->address) >> (32 - r->prefix)) != 0 || (*r->gateway >> 24) == 127))
    std::abort();
  for (const Step& s : iproutePlan(*r, r->name, true)) {
    for (const std::string& a : s.argv)
      if (!a.empty() && a[0] == '-' && a != "-4" && a != "-1" && a != "-x" && a != "-pf" &&
          a != "-lf" && a != "-batch" && a != "-")
        std::abort();
    // lanvo-netsh hands ip only names that stay one word in a batch line: no quoting, no
    // comment, no line break can reach ip's reader then.
    if (batchSafeName(r->name) && s.input.find_first_of("\"'#\\\r") != std::string::npos)
      std::abort();
  }
  networkManagerPlan(*r, r->name);
  return 0;
}
