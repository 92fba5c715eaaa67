#pragma once
// A static text that draws only its text, so that whatever lies behind it (the toolbar's
// gradient) shows around the letters. Where the toolkit draws static texts natively (GTK),
// the native label already draws only its text, as long as it is given no background. Used for the
// "Filter" label of the main window's toolbar; GUI thread only.
//
// The owner must give the control the background style wxBG_STYLE_PAINT, so that the
// toolkit does not erase the background either.

#include <wx/stattext.h>

class TransparentStaticText : public wxStaticText {
 public:
  TransparentStaticText(wxWindow* parent, wxWindowID id, const wxString& label,
                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                        long style = 0, const wxString& name = wxASCII_STR(wxStaticTextNameStr));

  // Remembers the colour without giving the native label a background of its own: on GTK
  // the label is drawn by the toolkit, not by onPaint, and would otherwise fill its box.
  bool SetBackgroundColour(const wxColour& colour) override;

  // Creates the control as a static text with wxTRANSPARENT_WINDOW added to `style`.
  virtual bool create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                      const wxSize& size, long style, const wxString& name);

 protected:
  // Draws the label at (0, 0) in the control's font and foreground colour; no background.
  virtual void onPaint(wxPaintEvent& event);
};
