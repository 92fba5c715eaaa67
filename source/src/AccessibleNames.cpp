#include "source/src/AccessibleNames.h"

#include <string>
#include <vector>

#include <wx/dataview.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#endif

namespace {

#ifdef __WXGTK__
// The widgets that carry `control`'s name: its own and the one inside it that takes the
// keyboard (a combo box's entry, the tree of a list in its scrolled frame).
std::vector<GtkWidget*> namedWidgets(wxWindow* control) {
  std::vector<GtkWidget*> widgets;
  GtkWidget* widget = control->GetHandle();
  if (widget == nullptr) return widgets;
  widgets.push_back(widget);
  if ((GTK_IS_COMBO_BOX(widget) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget))) ||
      GTK_IS_SCROLLED_WINDOW(widget)) {
    if (GtkWidget* inner = gtk_bin_get_child(GTK_BIN(widget))) widgets.push_back(inner);
  }
  return widgets;
}

AtkObject* accessibleOf(GtkWidget* widget) { return gtk_widget_get_accessible(widget); }

// GTK's own name of a list's check-box cell (none, unless one was set).
const gchar* (*booleanCellName)(AtkObject*) = nullptr;

const gchar* checkBoxName(AtkObject* cell) {
  const gchar* own = booleanCellName != nullptr ? booleanCellName(cell) : nullptr;
  if (own != nullptr && *own != '\0') return own;
  gint row = -1;
  gint column = -1;
  if (!ATK_IS_TABLE_CELL(cell)) return own;
  // GTK reports the first row's first cell as "no position" though it fills both in.
  atk_table_cell_get_position(ATK_TABLE_CELL(cell), &row, &column);
  if (row < 0 || column < 0) return own;
  AtkObject* table = atk_object_get_parent(cell);
  if (!ATK_IS_TABLE(table)) return own;
  std::string words;
  const gint columns = atk_table_get_n_columns(ATK_TABLE(table));
  for (gint other = 0; other < columns && words.empty(); ++other) {
    if (other == column) continue;
    AtkObject* neighbour = atk_table_ref_at(ATK_TABLE(table), row, other);
    if (neighbour == nullptr) continue;
    if (const gchar* name = atk_object_get_name(neighbour)) words = name;
    g_object_unref(neighbour);
  }
  if (words.empty()) return own;
  // The cell owns the text it returns, as ATK asks; the next call replaces it.
  g_object_set_data_full(G_OBJECT(cell), "lanvo-row-name", g_strdup(words.c_str()), g_free);
  return static_cast<const gchar*>(g_object_get_data(G_OBJECT(cell), "lanvo-row-name"));
}
#endif

}  // namespace

wxString AccessibleNames::fromLabel(const wxString& label) {
  wxString words = wxStripMenuCodes(label, wxStrip_Mnemonics);
  words.Trim();
  // "Name:" in English, "Nom :" in French.
  while (!words.empty() && words.Last() == wxS(':')) words.RemoveLast().Trim();
  return words;
}

void AccessibleNames::name(wxWindow* control, const wxString& name) {
#ifdef __WXGTK__
  const wxScopedCharBuffer text = name.utf8_str();
  for (GtkWidget* widget : namedWidgets(control))
    atk_object_set_name(accessibleOf(widget), text.data());
  // A list of one column without a header (a list box) names its header as itself.
  for (GtkWidget* widget : namedWidgets(control)) {
    if (!GTK_IS_TREE_VIEW(widget) || gtk_tree_view_get_n_columns(GTK_TREE_VIEW(widget)) != 1)
      continue;
    GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(widget), 0);
    GtkWidget* button = column != nullptr ? gtk_tree_view_column_get_button(column) : nullptr;
    const gchar* title = column != nullptr ? gtk_tree_view_column_get_title(column) : nullptr;
    if (button != nullptr && (title == nullptr || *title == '\0'))
      atk_object_set_name(accessibleOf(button), text.data());
  }
  // A combo box's list is a menu of its own in the tree: it bears the combo box's name.
  if (GtkWidget* widget = control->GetHandle(); widget != nullptr && GTK_IS_COMBO_BOX(widget)) {
    AtkObject* combo = accessibleOf(widget);
    for (gint i = 0; i < atk_object_get_n_accessible_children(combo); ++i) {
      AtkObject* child = atk_object_ref_accessible_child(combo, i);
      if (child == nullptr) continue;
      if (atk_object_get_role(child) == ATK_ROLE_MENU) atk_object_set_name(child, text.data());
      g_object_unref(child);
    }
  }
#else
  (void)control;
  (void)name;
#endif
}

void AccessibleNames::describe(wxWindow* control, const wxString& description) {
#ifdef __WXGTK__
  const wxScopedCharBuffer text = description.utf8_str();
  for (GtkWidget* widget : namedWidgets(control))
    atk_object_set_description(accessibleOf(widget), text.data());
#else
  (void)control;
  (void)description;
#endif
}

void AccessibleNames::setRole(wxWindow* control, Role role) {
#ifdef __WXGTK__
  if (GtkWidget* widget = control->GetHandle())
    atk_object_set_role(accessibleOf(widget),
                        role == Role::kAnimation ? ATK_ROLE_ANIMATION : ATK_ROLE_IMAGE);
#else
  (void)control;
  (void)role;
#endif
}

void AccessibleNames::labelFrom(wxWindow* control, const wxStaticText* label,
                                const wxString& name) {
  AccessibleNames::name(control, name.empty() ? fromLabel(label->GetLabel()) : name);
#ifdef __WXGTK__
  GtkWidget* labelWidget = label->GetHandle();
  if (labelWidget == nullptr) return;
  AtkObject* labelObject = accessibleOf(labelWidget);
  for (GtkWidget* widget : namedWidgets(control)) {
    AtkObject* object = accessibleOf(widget);
    atk_object_add_relationship(object, ATK_RELATION_LABELLED_BY, labelObject);
    atk_object_add_relationship(labelObject, ATK_RELATION_LABEL_FOR, object);
  }
#endif
}

void AccessibleNames::nameColumn(wxDataViewColumn* column, const wxString& name) {
#ifdef __WXGTK__
  // The header is the column's button; GTK's table publishes its accessible as the column's
  // header, named by the button's label, which an image header has not.
  auto* gtkColumn = GTK_TREE_VIEW_COLUMN(column->GetGtkHandle());
  if (gtkColumn == nullptr) return;
  const wxScopedCharBuffer text = name.utf8_str();
  if (GtkWidget* button = gtk_tree_view_column_get_button(gtkColumn))
    atk_object_set_name(accessibleOf(button), text.data());
#else
  (void)column;
  (void)name;
#endif
}

void AccessibleNames::nameCheckBoxesByRow() {
#ifdef __WXGTK__
  static bool installed = false;
  if (installed) return;
  installed = true;
  // GTK makes the cells' accessibles itself, one class for every check-box cell: its name
  // function is the one place to name them all, whichever row and list they belong to.
  auto* cellClass = ATK_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_BOOLEAN_CELL_ACCESSIBLE));
  booleanCellName = cellClass->get_name;
  cellClass->get_name = checkBoxName;
#endif
}

void AccessibleNames::rowChanged(wxDataViewCtrl* view, const wxDataViewItem& item) {
#ifdef __WXGTK__
  if (!item.IsOk() || view->GtkGetTreeView() == nullptr) return;
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view->GtkGetTreeView()));
  GtkTreeIter iter;
  if (model == nullptr || !gtk_tree_model_get_iter_first(model, &iter)) return;
  // The toolkit's tree model keeps the item's id in the iterator, beside the model's stamp.
  iter.user_data = item.GetID();
  GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
  if (path == nullptr) return;
  gtk_tree_model_row_changed(model, path, &iter);
  gtk_tree_path_free(path);
#else
  (void)view;
  (void)item;
#endif
}

void AccessibleNames::shownRowsChanged(wxDataViewCtrl* view) {
#ifdef __WXGTK__
  // Only the rows on screen: telling GTK of every row makes it measure them all again.
  auto* tree = view->GtkGetTreeView() != nullptr ? GTK_TREE_VIEW(view->GtkGetTreeView()) : nullptr;
  GtkTreePath* first = nullptr;
  GtkTreePath* last = nullptr;
  if (tree == nullptr || !gtk_tree_view_get_visible_range(tree, &first, &last)) return;
  GtkTreeModel* model = gtk_tree_view_get_model(tree);
  GtkTreeIter iter;
  GtkTreePath* path = gtk_tree_path_copy(first);
  while (gtk_tree_path_compare(path, last) <= 0 && gtk_tree_model_get_iter(model, &iter, path)) {
    gtk_tree_model_row_changed(model, path, &iter);
    gtk_tree_path_next(path);
  }
  gtk_tree_path_free(path);
  gtk_tree_path_free(first);
  gtk_tree_path_free(last);
#else
  (void)view;
#endif
}
