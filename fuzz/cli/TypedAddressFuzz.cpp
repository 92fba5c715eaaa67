// Fuzz target over the parsers of typed addresses: IPv4 addresses (lanvo::parseDottedQuad, the
// one reading of the window's New IP cells, plan files and the command line), subnet masks
// and MAC addresses. Checked beyond "no crash": what is accepted
// prints back as text that is accepted again as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "source/src/devices/DottedQuad.h"
#include "tools/cli/CliArguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> bytes(data, data + size);
  const std::string_view text(bytes.data(), bytes.size());
  lanvo::IpAddress ip, again;
  if (lanvo::parseDottedQuad(text, ip)) {
    if (!lanvo::parseDottedQuad(ip.toString(), again) || !(again == ip)) std::abort();
  }
  if (lanvo::cli::parseNetmask(text, ip)) {
    if (!lanvo::cli::parseNetmask(ip.toString(), again) || !(again == ip)) std::abort();
  }
  lanvo::MacAddress mac, macAgain;
  if (lanvo::cli::parseMacText(text, mac)) {
    if (!lanvo::cli::parseMacText(mac.toString(), macAgain) || !(macAgain == mac)) std::abort();
  }
  return 0;
}
