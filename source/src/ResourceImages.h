#pragma once
// The program's pictures: the embedded PNG images and the program icon,
// turned into toolkit objects.
//
// Every image is drawn at its size and at twice its size ("@2x"); the bundles hand the
// toolkit both, so that a scaled display (GDK_SCALE=2) shows sharp pictures at the same
// place and logical size.
//
// GUI thread only, after the PNG image handler is registered (MainApp does it at start-up).
// Each image is decoded once, on first use, and kept; bitmaps are made from the kept image
// on every call, which is cheap at these sizes and keeps no toolkit resource alive past the
// toolkit's own shutdown.

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>
#include <wx/image.h>

enum class ResourceImage {
  ToolPrint,    // 20 x 20, white on transparent
  ToolExport,   // 20 x 20
  ToolRefresh,  // 20 x 20
  ToolHelp,     // 20 x 20
  ClearFilter,  // 16 x 16 white cross
  Logo,         // 142 x 32, for a light background
  LogoOnDark,   // 142 x 32, the same in colours for a dark background
  Success,      // 24 x 24 green disc with a white tick
  Error,        // 24 x 24 red disc with a white cross
  TypeEncoder,  // 16 x 16 device type icons
  TypeCamera,
  TypeStorage,
  TypeDome,
  TypePc,
};

class ResourceImages {
 public:
  ResourceImages() = delete;

  // The decoded image at its size (`twice`: at twice its size); an invalid image when the
  // embedded bytes cannot be decoded.
  static const wxImage& image(ResourceImage which, bool twice = false);

  static wxBitmap bitmap(ResourceImage which) { return wxBitmap(image(which)); }

  // The image at its size and at twice its size.
  static wxBitmapBundle bundle(ResourceImage which);

  // The maker's logo in the colours that read on `background`.
  static wxBitmapBundle logo(const wxColour& background);

  // The type icon for a device class: 1, 3, 5 encoder; 2 box camera; 4 storage; 4096 dome
  // camera; kWorkstationClass (4097) the PC. Any other class has none (an empty bundle).
  static wxBitmapBundle typeIcon(int deviceClass);

  // The program icon in all its sizes (16, 32, 48 and 256 pixels square).
  static wxIconBundle programIcons();
};
