// Any bytes as a registry values file or a key folder name: parsing never fails hard, and
// what it yields survives its own text form unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/detail/RegistryFile.h"

using namespace platform::registry::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<NamedValue> values = parseValues(text);
  std::vector<NamedValue> again = parseValues(formatValues(values));
  if (again.size() != values.size()) std::abort();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (again[i].name != values[i].name || again[i].value.type != values[i].value.type ||
        again[i].value.text != values[i].value.text ||
        again[i].value.dword != values[i].value.dword)
      std::abort();
  }
  std::string folder = encodeKeyName(text);
  if (decodeKeyName(folder) != text || folder.find('/') != std::string::npos ||
      (!folder.empty() && folder[0] == '.'))
    std::abort();
  return 0;
}
