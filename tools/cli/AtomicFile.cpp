#include "tools/cli/AtomicFile.h"

#include <string_view>

#include "platform/Files.h"

namespace lanvo::cli {

bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error) {
  return platform::files::writeFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), true,
      error);
}

}  // namespace lanvo::cli
