#include "source/src/LanvoToolBarArt.h"

#include <wx/aui/framemanager.h>
#include <wx/dc.h>

const wxColour LanvoToolBarArt::gradientTop(98, 140, 178);
const wxColour LanvoToolBarArt::gradientBottom(0, 59, 106);
const wxColour LanvoToolBarArt::baseColour(33, 95, 139);

LanvoToolBarArt::LanvoToolBarArt() { m_baseColour = baseColour; }

wxAuiToolBarArt* LanvoToolBarArt::Clone() {
  // The copy takes flags, font, text orientation, colours, pens and element sizes along.
  return new LanvoToolBarArt(*this);
}

void LanvoToolBarArt::DrawBackground(wxDC& dc, wxWindow*, const wxRect& rect) {
  wxRect area = rect;
  area.height += 1;
  dc.GradientFillLinear(area, gradientTop, gradientBottom, wxSOUTH);
}

LanvoToolBarArt::ButtonLayout LanvoToolBarArt::buttonLayout(const wxRect& rect,
                                                            const wxSize& bitmapSize, int textWidth,
                                                            int textHeight, int textOrientation) {
  ButtonLayout layout{wxPoint(0, 0), wxPoint(0, 0)};
  if (textOrientation == wxAUI_TBTOOL_TEXT_BOTTOM) {
    layout.bitmap.x = rect.x + rect.width / 2 - bitmapSize.x / 2;
    layout.bitmap.y = rect.y + (rect.height - textHeight) / 2 - bitmapSize.y / 2;
    layout.text.x = rect.x + rect.width / 2 - textWidth / 2 + 1;
    layout.text.y = rect.y + rect.height - textHeight - 1;
  } else if (textOrientation == wxAUI_TBTOOL_TEXT_RIGHT) {
    layout.bitmap.x = rect.x + 3;
    layout.bitmap.y = rect.y + rect.height / 2 - bitmapSize.y / 2;
    layout.text.x = layout.bitmap.x + bitmapSize.x + 3;
    layout.text.y = rect.y + rect.height / 2 - textHeight / 2;
  }
  return layout;
}

wxColour LanvoToolBarArt::buttonFace(int state, bool sticky) const {
  bool checked = (state & wxAUI_BUTTON_STATE_CHECKED) != 0;
  if (state & wxAUI_BUTTON_STATE_PRESSED) return m_highlightColour.ChangeLightness(150);
  if ((state & wxAUI_BUTTON_STATE_HOVER) || sticky)
    return m_highlightColour.ChangeLightness(checked ? 180 : 170);
  if (checked) return m_highlightColour.ChangeLightness(170);
  return wxColour();
}

void LanvoToolBarArt::DrawButton(wxDC& dc, wxWindow* wnd, const wxAuiToolBarItem& item,
                                 const wxRect& rect) {
  bool withText = (m_flags & wxAUI_TB_TEXT) != 0;
  int textWidth = 0;
  int textHeight = 0;
  if (withText) {
    dc.SetFont(m_font);
    int unused = 0;
    dc.GetTextExtent(wxS("ABCDHgj"), &unused, &textHeight);
    dc.GetTextExtent(item.GetLabel(), &textWidth, &unused);
  }

  // A disabled tool keeps its normal icon: the white artwork reads well on the gradient,
  // the toolkit's greyed version would not.
  // The bitmap drawn for the window's scale; its place is reckoned in the dc's logical units,
  // like the rectangle and the label, or at scale 2 it sits above and beside its label.
  wxBitmap bitmap = item.GetBitmapFor(wnd);
  wxSize bitmapSize = bitmap.IsOk() ? bitmap.GetLogicalSize() : wxSize(0, 0);
  ButtonLayout layout = buttonLayout(rect, bitmapSize, textWidth, textHeight, m_textOrientation);

  wxColour face = buttonFace(item.GetState(), item.IsSticky());
  if (face.IsOk()) {
    dc.SetPen(wxPen(m_highlightColour));
    dc.SetBrush(wxBrush(face));
    dc.DrawRectangle(rect);
  }

  if (bitmap.IsOk()) dc.DrawBitmap(bitmap, layout.bitmap, true);

  dc.SetTextForeground(*wxWHITE);
  if (withText && !item.GetLabel().empty()) dc.DrawText(item.GetLabel(), layout.text);
}
