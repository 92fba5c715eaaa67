#pragma once
// The colours of the main window's white areas and coloured texts, taken from the running
// theme. The window's lists, panels and details are drawn in the theme's view colours: white
// with black text on a light theme, as the layout was drawn, and the theme's own dark colours
// on a dark one. Text colours that mark rows (red conflicts, blue typed values) keep their
// hue and are lightened only as far as the theme's background needs for legibility.
//
// GUI thread only, after the toolkit started.

#include <wx/colour.h>

class ThemeColours {
 public:
  ThemeColours() = delete;

  // The contrast ratio a marking text colour keeps against its background (WCAG's level AA
  // for normal text).
  static constexpr double legibleContrast = 4.5;

  // The theme's background and text colour of views (lists, text fields).
  static wxColour viewBackground();
  static wxColour viewText();

  // The relative luminance of a colour (0 black to 1 white) and the contrast ratio of two.
  static double luminance(const wxColour& colour);
  static double contrast(const wxColour& a, const wxColour& b);

  // `wanted` where it is legible on `background`, else the nearest tint of it towards white
  // (on a dark background) or black (on a light one) that is.
  static wxColour legibleOn(const wxColour& wanted, const wxColour& background);

  // Whether a background is dark, so that pictures drawn for white need their dark variant.
  static bool isDark(const wxColour& background) { return luminance(background) < 0.2; }
};
