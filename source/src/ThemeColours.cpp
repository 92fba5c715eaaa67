/*
 * Picks text colours that stay readable on the system's view background. legibleOn blends a wanted
 * colour towards white or black and tests each blend with contrast, which compares the luminance
 * of two colours after linear has undone the sRGB curve per channel.
 */
#include "source/src/ThemeColours.h"

#include <algorithm>
#include <cmath>

#include <wx/settings.h>

namespace {

double linear(unsigned char channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

unsigned char mix(unsigned char from, unsigned char to, double share) {
  return static_cast<unsigned char>(std::lround(from + (to - from) * share));
}

}  // namespace

wxColour ThemeColours::viewBackground() { return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW); }

wxColour ThemeColours::viewText() { return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT); }

double ThemeColours::luminance(const wxColour& colour) {
  return 0.2126 * linear(colour.Red()) + 0.7152 * linear(colour.Green()) +
         0.0722 * linear(colour.Blue());
}

double ThemeColours::contrast(const wxColour& a, const wxColour& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  // Putting the lighter colour on top makes the order of the arguments irrelevant; black and white
  // give 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

wxColour ThemeColours::legibleOn(const wxColour& wanted, const wxColour& background) {
  if (contrast(wanted, background) >= legibleContrast) return wanted;
  const unsigned char end = isDark(background) ? 255 : 0;
  // Steps of 5 % from the wanted colour stop at the first blend that passes, which keeps most of
  // it.
  for (int step = 1; step <= 20; ++step) {
    const double share = step / 20.0;
    wxColour tint(mix(wanted.Red(), end, share), mix(wanted.Green(), end, share),
                  mix(wanted.Blue(), end, share));
    if (contrast(tint, background) >= legibleContrast) return tint;
  }
  return wxColour(end, end, end);
}
