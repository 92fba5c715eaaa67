#include "source/src/LanvoModelBase.h"

#include <algorithm>

#include <wx/settings.h>

#include "source/src/ResourceImages.h"
#include "source/src/devices/DeviceClass.h"
#include "source/src/devices/DottedQuad.h"
#include "source/src/devices/ProtocolText.h"
#include "source/src/ThemeColours.h"

const wxColour LanvoModelBase::conflictColour(226, 0, 21);
const wxColour LanvoModelBase::typedColour(0, 0, 255);

namespace {

wxString addressText(const lanvo::IpAddress& ip) {
  return wxString::FromAscii(ip.toString().c_str());
}

// Slots of the per-model icon cache: one per picture, the last for "no icon".
std::size_t iconSlot(int deviceClass) {
  switch (deviceClass) {
    case 1:
    case 3:
    case 5: return 0;
    case 2: return 1;
    case lanvo::kServiceLoginClass: return 2;
    case 4096: return 3;
    case lanvo::kWorkstationClass: return 4;
    default: return 5;
  }
}

}  // namespace

namespace {
constexpr int kOnvifIconClass = 2;  // the camera's icon
}  // namespace

LanvoModelBase::LanvoModelBase(lanvo::DeviceList& devices_)
    : wxDataViewIndexListModel(0), devices(devices_) {}

wxString LanvoModelBase::GetColumnType(unsigned int col) const {
  switch (col) {
    case colCheck:
    case colCheckSort: return "bool";
    case colType: return "wxDataViewIconText";
    case colName:
    case colCurrentIp:
    case colNewIp:
    case colProtocol: return "string";
    case colResult: return "wxDataViewIconText";
    case colChange: return "string";
    default:  // col >= colCount: no such column
      return "null";
  }
}

const wxBitmapBundle& LanvoModelBase::typeIcon(int deviceClass) const {
  std::size_t slot = iconSlot(deviceClass);
  if (!iconsMade[slot]) {
    icons[slot] = ResourceImages::typeIcon(deviceClass);
    iconsMade[slot] = true;
  }
  return icons[slot];
}

const lanvo::DeviceResult* LanvoModelBase::resultOf(unsigned int row) const {
  const lanvo::DeviceEntry* e = getEntry(row);
  return e == nullptr || results == nullptr ? nullptr : results->find(e->mac);
}

const wxIcon& LanvoModelBase::resultIcon(int which) const {
  wxIcon& icon = resultIcons[static_cast<std::size_t>(which)];
  if (!icon.IsOk()) {
    // The 24-pixel result images, brought down to the type icons' size so rows keep their
    // height; a clear one while a device has no final result, so that the column keeps the
    // image's room from the start and the words do not move when the image comes.
    wxImage image;
    if (which == 2) {
      image.Create(16, 16);
      image.InitAlpha();
      std::fill_n(image.GetAlpha(), 16 * 16, 0);
    } else {
      image = ResourceImages::image(which == 0 ? ResourceImage::Success : ResourceImage::Error)
                  .Scale(16, 16, wxIMAGE_QUALITY_HIGH);
    }
    if (image.IsOk()) icon.CopyFromBitmap(wxBitmap(image));
  }
  return icon;
}

void LanvoModelBase::GetValueByRow(wxVariant& value, unsigned int row, unsigned int col) const {
  const lanvo::DeviceEntry* e = getEntry(row);
  if (e == nullptr || col >= colCount) return;
  switch (col) {
    case colName: value = wxString(e->newName.empty() ? e->name : e->newName); break;
    case colType:
      // A bundle: the view picks the picture drawn for its scale.
      // An ONVIF device reports no device class: it is shown as a camera, as nearly all are.
      value << wxDataViewIconText(wxString(e->type),
                                  typeIcon(e->onvifOnly() ? kOnvifIconClass : e->deviceClass));
      break;
    case colCurrentIp: value = addressText(e->currentIp); break;
    case colChange: value = wxString::FromUTF8(lanvo::changeWords(changesOf(row))); break;
    case colProtocol: value = wxString::FromUTF8(lanvo::protocolText(e->protocols)); break;
    case colResult: {
      const lanvo::DeviceResult* r = results != nullptr ? results->find(e->mac) : nullptr;
      wxString word = r != nullptr && r->stage != lanvo::DeviceResult::Stage::kNone
                          ? wxGetTranslation(wxString::FromUTF8(r->word()))
                          : wxString();
      const int image = r != nullptr && r->finished() ? (r->failed() ? 1 : 0) : 2;
      value << wxDataViewIconText(word, resultIcon(image));
      break;
    }
    case colNewIp:
      if (devices.addressMode() == lanvo::AddressMode::kManual)
        value = e->newIp.isSet() ? addressText(e->newIp) : wxString();
      // TRANSLATORS: the New IP column in DHCP mode: the device gets its address from DHCP.
      else value = e->checked ? wxGetTranslation("automatic") : wxString();
      break;
    default:  // the check mark: a typed name counts as a reason to configure the device
      value = e->checked || !e->newName.empty();
      break;
  }
}

lanvo::SiteChanges LanvoModelBase::changesOf(unsigned int row) const {
  if (isMissingRow(row)) return lanvo::kChangeMissing;
  const lanvo::DeviceEntry* e = getEntry(row);
  if (e == nullptr || comparison == nullptr) return 0;
  return comparison->changesOf(
      lanvo::siteKey(e->mac.toString(), e->currentIp.isSet() ? e->currentIp.toString() : ""));
}

bool LanvoModelBase::IsEnabledByRow(unsigned int row, unsigned int col) const {
  const lanvo::DeviceEntry* e = getEntry(row);
  if (e == nullptr || !e->onvifOnly()) return true;
  return col != colCheck && col != colName && col != colNewIp;
}

wxString LanvoModelBase::onvifOnlyTip() {
  return wxGetTranslation("ONVIF device: Lanvo changes the addresses of ZEB+ devices");
}

bool LanvoModelBase::SetValueByRow(const wxVariant& value, unsigned int row, unsigned int col) {
  if (busy || isMissingRow(row)) return false;
  if (!IsEnabledByRow(row, col)) return false;
  switch (col) {
    case colCheck: setEntryChecked(row, value.GetBool()); return true;
    case colName: setEntryNewName(row, value.GetString().ToStdWstring()); return true;
    case colNewIp: {
      wxString text = value.GetString();
      if (text.empty()) {
        setEntryNewIp(row, lanvo::IpAddress());
      } else {
        // Only four decimal octets: octal-looking, short or port-carrying forms would plan an
        // address other than the one the user sees.
        lanvo::IpAddress address;
        if (!lanvo::parseDottedQuad(std::string(text.ToUTF8()), address) || !address.isSet())
          return false;
        setEntryNewIp(row, address);
      }
      refreshAllRows();
      return true;
    }
    default: return false;
  }
}

bool LanvoModelBase::GetAttrByRow(unsigned int row, unsigned int col,
                                  wxDataViewItemAttr& attr) const {
  const lanvo::DeviceEntry* e = getEntry(row);
  if (e == nullptr) return false;
  if (isMissingRow(row)) {
    attr.SetColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    return true;
  }
  // Red and blue as drawn on white; on a dark theme's list, lightened until they read well.
  const wxColour background = ThemeColours::viewBackground();
  if (col == colNewIp) {
    if (devices.isConflict(*e)) {
      attr.SetColour(ThemeColours::legibleOn(conflictColour, background));
      return true;
    }
    if (e->pinned) {
      attr.SetColour(ThemeColours::legibleOn(typedColour, background));
      return true;
    }
  } else if (col == colName && !e->newName.empty()) {
    attr.SetColour(ThemeColours::legibleOn(typedColour, background));
    return true;
  }
  return false;
}

void LanvoModelBase::onStartEditing(wxDataViewEvent& event) {
  const wxDataViewColumn* column = event.GetDataViewColumn();
  bool typedAddressInDhcp = column != nullptr && column->GetModelColumn() == colNewIp &&
                            devices.addressMode() == lanvo::AddressMode::kDhcp;
  if (busy || typedAddressInDhcp) event.Veto();
  event.Skip();
}
