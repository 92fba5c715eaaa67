#pragma once
// The art provider of the main window's toolbar: a dark blue vertical gradient behind white
// icons and white tool labels. Everything it does not override (separators, labels, control
// labels, gripper, overflow button, sizes) is drawn and measured by the toolkit's default art.
// GUI thread only; buttonLayout() is plain arithmetic and may be called anywhere.

#include <wx/aui/auibar.h>

class LanvoToolBarArt : public wxAuiDefaultToolBarArt {
 public:
  static const wxColour gradientTop;     // (98, 140, 178)
  static const wxColour gradientBottom;  // (0, 59, 106)
  static const wxColour baseColour;      // (33, 95, 139)

  // Where DrawButton puts the icon and the label inside a tool's rectangle.
  struct ButtonLayout {
    wxPoint bitmap;
    wxPoint text;
  };

  // Icon and label positions for a tool in `rect` with an icon of `bitmapSize` and a label
  // `textWidth` wide, where a line of text is `textHeight` high. `textOrientation` is
  // wxAUI_TBTOOL_TEXT_BOTTOM or wxAUI_TBTOOL_TEXT_RIGHT; any other gives all zeros.
  static ButtonLayout buttonLayout(const wxRect& rect, const wxSize& bitmapSize, int textWidth,
                                   int textHeight, int textOrientation);

  LanvoToolBarArt();

  wxAuiToolBarArt* Clone() override;
  void DrawBackground(wxDC& dc, wxWindow* wnd, const wxRect& rect) override;
  void DrawButton(wxDC& dc, wxWindow* wnd, const wxAuiToolBarItem& item,
                  const wxRect& rect) override;

  // The tint of the system highlight colour a button face gets in the item's state
  // (wxAUI_BUTTON_STATE_* bits) and stickiness, or an invalid colour when no face is drawn.
  wxColour buttonFace(int state, bool sticky) const;
  wxColour highlightColour() const { return m_highlightColour; }
};
