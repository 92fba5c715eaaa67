#include "source/src/ResourceImages.h"

#include <array>
#include <optional>
#include <span>

#include <wx/icon.h>
#include <wx/mstream.h>

#include "resources/EmbeddedFiles.h"

namespace {

constexpr std::array<const char*, 13> imagePaths = {
    "images/tool-print.png",   "images/tool-export.png",  "images/tool-refresh.png",
    "images/tool-help.png",    "images/clear.png",        "images/logo.png",
    "images/success.png",      "images/error.png",        "images/type-encoder.png",
    "images/type-camera.png",  "images/type-storage.png", "images/type-dome.png",
    "images/type-pc.png",
};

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

const wxImage& ResourceImages::image(ResourceImage which) {
  static std::array<std::optional<wxImage>, imagePaths.size()> cache;
  std::size_t index = static_cast<std::size_t>(which);
  if (!cache[index]) cache[index] = decodePng(imagePaths[index]);
  return *cache[index];
}

wxBitmap ResourceImages::typeIcon(int deviceClass) {
  switch (deviceClass) {
    case 1:
    case 3:
    case 5:
      return bitmap(ResourceImage::TypeEncoder);
    case 2:
      return bitmap(ResourceImage::TypeCamera);
    case 4:
      return bitmap(ResourceImage::TypeStorage);
    case 4096:
      return bitmap(ResourceImage::TypeDome);
    case 4097:
      return bitmap(ResourceImage::TypePc);
    default:
      return wxBitmap();
  }
}

wxIconBundle ResourceImages::programIcons() {
  wxIconBundle bundle;
  for (const char* path : {"icon/lanvo-16.png", "icon/lanvo-32.png", "icon/lanvo-48.png",
                           "icon/lanvo-256.png"}) {
    wxImage image = decodePng(path);
    if (!image.IsOk()) continue;
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    bundle.AddIcon(icon);
  }
  return bundle;
}

bool ResourceImages::loadBusyAnimation(wxAnimation& animation) {
  std::span<const unsigned char> bytes = resources::embeddedFile("animation/busy.gif");
  if (bytes.empty()) return false;
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  return animation.Load(stream, wxANIMATION_TYPE_GIF);
}
