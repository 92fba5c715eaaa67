/*
 * Builds the text bit by bit, ZEB+ first, so ONVIF takes a comma only after it.
 */
#include "source/src/devices/ProtocolText.h"

#include "source/src/devices/DeviceEntry.h"

namespace lanvo {

std::string protocolText(std::uint8_t protocols) {
  std::string text;
  if (protocols & DeviceEntry::kZeb) text = "ZEB+";
  if (protocols & DeviceEntry::kOnvif) text += text.empty() ? "ONVIF" : ", ONVIF";
  return text;
}

}  // namespace lanvo
