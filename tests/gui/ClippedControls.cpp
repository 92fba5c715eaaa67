#include "tests/gui/ClippedControls.h"

#include <gtk/gtk.h>
#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/toplevel.h>

namespace guitest {

namespace {

std::string text(const wxString& s) { return std::string(s.utf8_str()); }

std::string sizeText(const wxSize& size) {
  return std::to_string(size.x) + "x" + std::to_string(size.y);
}

// The control as a reader of the failure finds it: its class and the text it shows.
std::string describe(const wxWindow* window) {
  std::string shown = text(window->GetLabel());
  if (const auto* choice = dynamic_cast<const wxChoice*>(window)) {
    shown.clear();
    for (unsigned int i = 0; i < choice->GetCount(); ++i)
      shown += (i > 0 ? "|" : "") + text(choice->GetString(i));
  }
  return text(window->GetClassInfo()->GetClassName()) + " \"" + shown + "\"";
}

// A control whose size comes from the text it shows.
bool showsText(const wxWindow* window) {
  return dynamic_cast<const wxStaticText*>(window) != nullptr ||
         dynamic_cast<const wxButton*>(window) != nullptr ||
         dynamic_cast<const wxToggleButton*>(window) != nullptr ||
         dynamic_cast<const wxCheckBox*>(window) != nullptr ||
         dynamic_cast<const wxRadioButton*>(window) != nullptr ||
         dynamic_cast<const wxChoice*>(window) != nullptr;
}

// The width GTK gives `widget` and the width it asks for: less than asked is cut off.
void expectNaturalWidth(GtkWidget* widget, const std::string& what,
                        std::vector<std::string>& problems) {
  if (widget == nullptr || !gtk_widget_get_visible(widget)) return;
  gint least = 0;
  gint natural = 0;
  gtk_widget_get_preferred_width(widget, &least, &natural);
  const int given = gtk_widget_get_allocated_width(widget);
  if (given < natural)
    problems.push_back(what + " is " + std::to_string(given) + " wide, its text needs " +
                       std::to_string(natural));
}

// Every column's header whole, and every column inside the list's visible width.
void checkList(const wxDataViewCtrl* list, std::vector<std::string>& problems) {
  GtkTreeView* tree = GTK_TREE_VIEW(const_cast<wxDataViewCtrl*>(list)->GtkGetTreeView());
  for (unsigned int i = 0; i < list->GetColumnCount(); ++i) {
    const wxDataViewColumn* column = list->GetColumn(i);
    if (column->IsHidden() || column->GetTitle().empty()) continue;
    // The header's title (the toolkit's label, with the column's image where it has one)
    // gets less than it asks for when the column is too narrow; the sort arrow beside it has
    // its own room.
    auto* native = GTK_TREE_VIEW_COLUMN(column->GetGtkHandle());
    GtkWidget* title = gtk_tree_view_column_get_widget(native);
    if (title == nullptr || !gtk_widget_get_visible(title)) continue;
    gint least = 0;
    gint natural = 0;
    gtk_widget_get_preferred_width(title, &least, &natural);
    GtkAllocation given{};
    gtk_widget_get_allocation(title, &given);
    GtkAllocation header{};
    gtk_widget_get_allocation(gtk_tree_view_column_get_button(native), &header);
    if (given.width < natural || given.x + natural > header.x + header.width)
      problems.push_back("column \"" + text(column->GetTitle()) + "\" of " + describe(list) +
                         ": its title gets " + std::to_string(given.width) + " of the " +
                         std::to_string(header.width) + " of its header, it needs " +
                         std::to_string(natural));
  }
  GtkAdjustment* sideways = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(tree));
  if (sideways != nullptr &&
      gtk_adjustment_get_upper(sideways) > gtk_adjustment_get_page_size(sideways) + 1)
    problems.push_back(describe(list) + " scrolls sideways: its columns need " +
                       std::to_string(static_cast<int>(gtk_adjustment_get_upper(sideways))) +
                       ", it shows " +
                       std::to_string(static_cast<int>(gtk_adjustment_get_page_size(sideways))));
}

// Every tool on the bar, at least as large as the bar's art measures its icon and label.
void checkToolBar(const wxAuiToolBar* bar, std::vector<std::string>& problems) {
  auto* writable = const_cast<wxAuiToolBar*>(bar);
  wxClientDC dc(writable);
  for (int i = 0; i < static_cast<int>(bar->GetToolCount()); ++i) {
    wxAuiToolBarItem* item = writable->FindToolByIndex(i);
    // Separators and spacers hold nothing to see.
    if (item == nullptr || item->GetKind() == wxITEM_SEPARATOR || item->GetId() == wxID_ANY)
      continue;
    const wxWindow* control = item->GetWindow();
    const std::string name =
        control != nullptr ? describe(control) : "tool \"" + text(item->GetLabel()) + "\"";
    if (!bar->GetToolFitsByIndex(i)) {
      problems.push_back(name + " does not fit on the toolbar (" + sizeText(bar->GetSize()) + ")");
      continue;
    }
    if (control != nullptr || item->GetLabel().empty()) continue;
    const wxSize needed = bar->GetArtProvider()->GetToolSize(dc, writable, *item);
    const wxRect rect = bar->GetToolRect(item->GetId());
    if (rect.width < needed.x || rect.height < needed.y)
      problems.push_back(name + " is " + sizeText(rect.GetSize()) + ", its icon and label need " +
                         sizeText(needed));
  }
}

void checkChildren(const wxWindow* window, std::vector<std::string>& problems) {
  // A group box's children lie in its whole area on GTK, under its title.
  const wxSize room = dynamic_cast<const wxStaticBox*>(window) != nullptr ? window->GetSize()
                                                                          : window->GetClientSize();
  for (const wxWindow* child : window->GetChildren()) {
    if (!child->IsShown() || child->IsTopLevel()) continue;
    const wxRect rect = child->GetRect();
    if (!wxRect(room).Contains(rect))
      problems.push_back(describe(child) + " at " + std::to_string(rect.x) + "," +
                         std::to_string(rect.y) + " " + sizeText(rect.GetSize()) +
                         " reaches out of " + describe(window) + " (" + sizeText(room) + ")");
    if (showsText(child)) {
      const wxSize best = child->GetBestSize();
      const wxSize size = child->GetSize();
      if (size.x < best.x || size.y < best.y)
        problems.push_back(describe(child) + " is " + sizeText(size) + ", its text needs " +
                           sizeText(best));
    }
    if (const auto* box = dynamic_cast<const wxStaticBox*>(child)) {
      GtkWidget* frame = const_cast<wxStaticBox*>(box)->GetHandle();
      if (GTK_IS_FRAME(frame))
        expectNaturalWidth(gtk_frame_get_label_widget(GTK_FRAME(frame)),
                           "the title of " + describe(box), problems);
    }
    if (const auto* list = dynamic_cast<const wxDataViewCtrl*>(child)) {
      checkList(list, problems);
      continue;  // its rows and header are the toolkit's, not windows of their own
    }
    if (const auto* bar = dynamic_cast<const wxAuiToolBar*>(child)) checkToolBar(bar, problems);
    checkChildren(child, problems);
  }
}

}  // namespace

std::vector<std::string> clippedControls(const wxWindow* top) {
  std::vector<std::string> problems;
  const int display = wxDisplay::GetFromWindow(top);
  if (display != wxNOT_FOUND) {
    const wxRect screen = wxDisplay(static_cast<unsigned int>(display)).GetGeometry();
    const wxRect rect = top->GetScreenRect();
    if (!screen.Contains(rect))
      problems.push_back(describe(top) + " at " + std::to_string(rect.x) + "," +
                         std::to_string(rect.y) + " " + sizeText(rect.GetSize()) +
                         " reaches out of its screen (" + sizeText(screen.GetSize()) + ")");
  }
  checkChildren(top, problems);
  return problems;
}

}  // namespace guitest
