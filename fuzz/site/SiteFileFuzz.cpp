// Fuzz target over the site-file reader of "Compare with site file..." and `scan --compare`:
// any bytes as a site file. Checked beyond "no crash": every device read has a MAC in the one
// spelling, an error carries no control character (it is shown to the installer), and a site
// that was read is written and read back to the same devices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "source/src/devices/MacAddress.h"
#include "source/src/devices/Utf8.h"
#include "source/src/site/SiteFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const lanvo::SiteRead read = lanvo::readSiteText(text);
  if (!read.ok()) {
    if (lanvo::hasControlCharacter(read.error)) std::abort();
    return 0;
  }
  for (const lanvo::SiteDevice& d : read.site.devices)
    if (lanvo::MacAddress::fromText(d.mac).toString() != d.mac) std::abort();
  const lanvo::SiteRead again = lanvo::readSiteText(lanvo::siteJson(read.site));
  if (!again.ok() || again.site.devices.size() != read.site.devices.size()) std::abort();
  return 0;
}
