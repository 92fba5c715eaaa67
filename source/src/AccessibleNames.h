#pragma once
// AccessibleNames: what a screen reader hears for a control that does not name itself.
//
// The toolkit's native controls take their accessible names from their own labels (a button,
// a check box, a link), but a text field beside a separate label, one of four octet fields, a
// column header that shows an image, a list, or a control the window draws itself has none.
// On GTK these calls set the name, description, role or label relation on the widget's ATK
// object, which the AT-SPI bridge publishes on the session's accessibility bus; on other
// toolkits they do nothing. GUI thread only.

#include <wx/string.h>

class wxDataViewColumn;
class wxDataViewCtrl;
class wxDataViewItem;
class wxStaticText;
class wxWindow;

class AccessibleNames {
 public:
  AccessibleNames() = delete;

  // What a control is besides its name, for a window the toolkit does not know the kind of.
  enum class Role { kImage, kAnimation };

  // `control`'s name, also on the native part a user acts on: a combo box's text entry, a
  // list's tree inside its scrolled frame.
  static void name(wxWindow* control, const wxString& name);
  static void describe(wxWindow* control, const wxString& description);
  static void setRole(wxWindow* control, Role role);
  // `control` is labelled by `label`: named by the label's words (without mnemonic or trailing
  // colon) unless `name` is given, and the two related as label and labelled.
  static void labelFrom(wxWindow* control, const wxStaticText* label,
                        const wxString& name = wxString());
  // The header of `column`, for a column whose header shows an image or nothing.
  static void nameColumn(wxDataViewColumn* column, const wxString& name);
  // The check boxes in every list: one without a name of its own is named by its row, with the
  // words of the row's first other cell that has any ("Lobby"), as a sighted user tells the
  // boxes apart. Once for the program; later calls do nothing.
  static void nameCheckBoxesByRow();
  // `item`'s values changed (a check box ticked): GTK's list reads a row's cells for assistive
  // technologies only when told so, and the toolkit only redraws a changed row.
  static void rowChanged(wxDataViewCtrl* view, const wxDataViewItem& item);
  // The same for the rows on screen, after values changed in many rows (a plan, a rescan).
  static void shownRowsChanged(wxDataViewCtrl* view);
  // The label's words as a name: "&User name:" reads "User name".
  static wxString fromLabel(const wxString& label);
};
