#include "source/src/devices/EntryOrder.h"

#include <compare>
#include <initializer_list>

namespace lanvo {
namespace {

int sign(std::strong_ordering o) { return o < 0 ? -1 : (o > 0 ? 1 : 0); }

int compareText(const std::wstring& a, const std::wstring& b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// One field of the comparison; `field` is a key number (0 and 5 both mean the check mark).
int compareField(const DeviceEntry& a, const DeviceEntry& b, int field) {
  switch (field) {
    case kKeyName: return compareText(displayedName(a), displayedName(b));
    case kKeyType: return compareText(a.type, b.type);
    case kKeyCurrentIp: return a.currentIp == b.currentIp ? 0 : sign(a.currentIp <=> b.currentIp);
    case kKeyNewIp:
      if (a.newIp == b.newIp) return 0;
      if (!a.newIp.isSet()) return 1;
      if (!b.newIp.isSet()) return -1;
      return sign(a.newIp <=> b.newIp);
    case kKeyChecked:
    case kKeyCheckColumn:
      if (a.checked == b.checked) return 0;
      return a.checked ? -1 : 1;
    case kKeyMac: return sign(a.mac <=> b.mac);
    case kKeyProtocol: return a.protocols == b.protocols ? 0 : (a.protocols < b.protocols ? -1 : 1);
    default: return 0;
  }
}

}  // namespace

int compareEntries(const DeviceEntry& a, const DeviceEntry& b, int key, bool ascending) {
  int c = compareField(a, b, key);
  if (c == 0) {
    if (key == kKeyCheckColumn) {
      c = compareField(a, b, kKeyMac);
    } else {
      for (int field : {kKeyName, kKeyType, kKeyCurrentIp, kKeyNewIp, kKeyChecked, kKeyMac}) {
        if (field == key) continue;
        c = compareField(a, b, field);
        if (c != 0) break;
      }
    }
  }
  // Negation comes after the tie-breaks, so they turn round as well: a descending list is the
  // exact reverse of the ascending one, and with the new address as key, rows without one come
  // first.
  return ascending ? c : -c;
}

}  // namespace lanvo
