#pragma once
// The main window's status line: a static text that breaks its label into lines at its own
// width. The line sits beside the Apply button in the narrow right column, and the longest
// status ("Setting ip addresses failed for 9999 of 9999 devices") is wider than that column
// on most desktop fonts; broken into lines it shows whole without widening the column.
//
// GetLabel gives the label as set, without the line breaks. A change of the number of lines
// lays the window out again, so the line takes the height its text needs. GUI thread only.

#include <functional>

#include <wx/stattext.h>

class StatusText : public wxStaticText {
 public:
  StatusText(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
             const wxString& name);

  void SetLabel(const wxString& label) override;
  wxString GetLabel() const override { return text; }

  // The label as shown, with the line breaks it was given at the current width.
  wxString shownLabel() const { return wxStaticText::GetLabel(); }

  // Called when the text needs another height; by default the top-level window lays itself out.
  std::function<void()> heightChanged;
  // Called with every label set.
  std::function<void(const wxString&)> textChanged;

 private:
  void onSize(wxSizeEvent& event);
  // Breaks the label at the current width; lays the window out when its height changed.
  void rewrap();

  wxString text;
};
