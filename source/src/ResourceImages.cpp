/*
 * Decodes embedded PNG files and builds bitmap and icon bundles from them on request. image()
 * fills a static cache on first use, and bundle(), logo() and typeIcon() draw on it, while
 * programIcons() decodes its files afresh on each call. A failed decode travels as an invalid
 * wxImage, which the bundle builders test for before making bitmaps.
 */
#include "source/src/ResourceImages.h"

#include <array>
#include <optional>
#include <span>
#include <string>

#include <wx/icon.h>
#include <wx/mstream.h>

#include "resources/EmbeddedFiles.h"
#include "source/src/ThemeColours.h"
#include "source/src/devices/DeviceClass.h"

namespace {

// Each name stands for two files: NAME.png and NAME@2x.png.
constexpr std::array<const char*, 14> imageNames = {
    "images/tool-print", "images/tool-export",  "images/tool-refresh", "images/tool-help",
    "images/clear",      "images/logo",         "images/logo-dark",    "images/success",
    "images/error",      "images/type-encoder", "images/type-camera",  "images/type-storage",
    "images/type-dome",  "images/type-pc",
};

// An empty span skips the load, so the caller gets a default wxImage whose IsOk() is false.
wxImage decodePng(const char* path) {
  std::span<const unsigned char> bytes = resources::embeddedFile(path);
  wxImage image;
  if (!bytes.empty()) {
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    image.LoadFile(stream, wxBITMAP_TYPE_PNG);
  }
  return image;
}

}  // namespace

const wxImage& ResourceImages::image(ResourceImage which, bool twice) {
  static std::array<std::optional<wxImage>, imageNames.size() * 2> cache;
  // The enum value indexes imageNames directly, so the two lists must keep the same order.
  const std::size_t index = static_cast<std::size_t>(which);
  // Two slots per picture: Logo is value 5, so its normal image is in slot 10 and its doubled one
  // in slot 11.
  std::optional<wxImage>& slot = cache[index * 2 + (twice ? 1 : 0)];
  // A failed decode fills the slot too, so it is not tried again.
  if (!slot) {
    const std::string path = std::string(imageNames[index]) + (twice ? "@2x.png" : ".png");
    slot = decodePng(path.c_str());
  }
  return *slot;
}

wxBitmapBundle ResourceImages::bundle(ResourceImage which) {
  const wxImage& normal = image(which);
  const wxImage& doubled = image(which, true);
  if (!normal.IsOk()) return wxBitmapBundle();
  // Without the doubled picture the normal one serves alone; without the normal one the bundle
  // stays empty.
  if (!doubled.IsOk()) return wxBitmapBundle::FromBitmap(wxBitmap(normal));
  return wxBitmapBundle::FromBitmaps(wxBitmap(normal), wxBitmap(doubled));
}

wxBitmapBundle ResourceImages::logo(const wxColour& background) {
  return bundle(ThemeColours::isDark(background) ? ResourceImage::LogoOnDark : ResourceImage::Logo);
}

wxBitmapBundle ResourceImages::typeIcon(int deviceClass) {
  switch (deviceClass) {
    case 1:
    case 3:
    case 5: return bundle(ResourceImage::TypeEncoder);
    case 2: return bundle(ResourceImage::TypeCamera);
    case lanvo::kServiceLoginClass: return bundle(ResourceImage::TypeStorage);
    case 4096: return bundle(ResourceImage::TypeDome);
    case lanvo::kWorkstationClass: return bundle(ResourceImage::TypePc);
    default: return wxBitmapBundle();
  }
}

wxIconBundle ResourceImages::programIcons() {
  wxIconBundle bundle;
  for (const char* path :
       {"icon/lanvo-16.png", "icon/lanvo-32.png", "icon/lanvo-48.png", "icon/lanvo-256.png"}) {
    wxImage image = decodePng(path);
    // A size that fails to decode is left out and the others still go in.
    if (!image.IsOk()) continue;
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    bundle.AddIcon(icon);
  }
  return bundle;
}
