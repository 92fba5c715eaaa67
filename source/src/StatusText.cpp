#include "source/src/StatusText.h"

#include <wx/dcclient.h>
#include <wx/textwrapper.h>
#include <wx/toplevel.h>

namespace {

class LineCollector : public wxTextWrapper {
 public:
  wxString lines;

 protected:
  void OnOutputLine(const wxString& line) override { lines += line; }
  void OnNewLine() override { lines += wxS('\n'); }
};

}  // namespace

StatusText::StatusText(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                       long style, const wxString& name)
    // Its size is the layout's: a label that sized itself to its lines would be broken again at
    // that narrower width, and again, without end.
    : wxStaticText(parent, id, wxEmptyString, pos, size, style | wxST_NO_AUTORESIZE, name) {
  Bind(wxEVT_SIZE, &StatusText::onSize, this);
}

void StatusText::SetLabel(const wxString& label) {
  text = label;
  rewrap();
  if (textChanged) textChanged(text);
}

void StatusText::onSize(wxSizeEvent& event) {
  rewrap();
  event.Skip();
}

void StatusText::rewrap() {
  // Before the first layout the width is unknown: one line, which the first size event breaks.
  const int width = GetSize().x;
  wxString shown = text;
  if (width > 0) {
    LineCollector collector;
    collector.Wrap(this, text, width);
    shown = collector.lines;
  }
  if (shown != wxStaticText::GetLabel()) wxStaticText::SetLabel(shown);

  wxClientDC dc(this);
  dc.SetFont(GetFont());
  wxCoord lineWidth = 0;
  wxCoord height = 0;
  dc.GetMultiLineTextExtent(shown.empty() ? wxString(wxS("Ag")) : shown, &lineWidth, &height);
  // Narrow enough never to widen the column; as high as the lines need.
  const wxSize wanted(GetCharWidth() * 4, height);
  if (GetMinSize() == wanted) return;
  SetMinSize(wanted);
  // Not from inside the size event that started it: the next layout pass sizes the line.
  CallAfter([this] {
    if (heightChanged) heightChanged();
    else if (wxWindow* top = wxGetTopLevelParent(this)) top->Layout();
  });
}
