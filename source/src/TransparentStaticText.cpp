/*
 * Paints a label without filling the area behind it: the constructor creates the control with the
 * transparent style and then binds onPaint, which draws the text alone.
 */
#include "source/src/TransparentStaticText.h"

#include <wx/dcclient.h>

TransparentStaticText::TransparentStaticText(wxWindow* parent, wxWindowID id, const wxString& label,
                                             const wxPoint& pos, const wxSize& size, long style,
                                             const wxString& name) {
  // During construction this virtual call runs this class's create, not an override in a derived
  // class.
  create(parent, id, label, pos, size, style, name);
  Bind(wxEVT_PAINT, &TransparentStaticText::onPaint, this);
}

bool TransparentStaticText::create(wxWindow* parent, wxWindowID id, const wxString& label,
                                   const wxPoint& pos, const wxSize& size, long style,
                                   const wxString& name) {
  return wxStaticText::Create(parent, id, label, pos, size, style | wxTRANSPARENT_WINDOW, name);
}

bool TransparentStaticText::SetBackgroundColour(const wxColour& colour) {
  return wxWindowBase::SetBackgroundColour(colour);
}

void TransparentStaticText::onPaint(wxPaintEvent&) {
  // A paint handler has to create a wxPaintDC; on Windows the area would otherwise stay invalid
  // and be painted again and again.
  wxPaintDC dc(this);
  dc.SetFont(GetFont());
  dc.SetTextForeground(GetForegroundColour());
  dc.DrawText(GetLabel(), 0, 0);
}
