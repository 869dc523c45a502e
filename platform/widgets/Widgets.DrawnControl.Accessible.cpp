// The drawn control's accessible table: a widget accessible that implements AtkTable and
// AtkSelection over the table source kept on its widget, with one cell object per row and
// column made when asked for. Cells read their text, states and boxes from the source each
// time, so a cell kept by a reader never shows stale figures; a change of the rows drops the
// made cells. The focused row and the first row in view are object attributes of the table
// ("focused-row", "first-shown-row"), which readers have no other call for.

#include "platform/widgets/Widgets.DrawnControl.Accessible.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <utility>

namespace quenvail::widgets::drawn {

namespace {

// The source is stored under this key as a bare pointer with no destroy function, so the widget
// does not own it.
constexpr const char* kSourceKey = "quenvail-table-source";
// Made cells kept before the oldest are dropped (a reader walking 100,000 rows would
// otherwise keep them all).
constexpr size_t kCellCacheLimit = 4096;

// Null both for a missing widget and for a widget without a source; the callers treat the two
// alike, as an empty table.
TDrawnTableSource* SourceOf(GtkWidget* widget) {
    return widget ? static_cast<TDrawnTableSource*>(g_object_get_data(G_OBJECT(widget), kSourceKey)) : nullptr;
}

}  // namespace

}  // namespace quenvail::widgets::drawn

using quenvail::widgets::TDrawnBox;
using quenvail::widgets::TDrawnCheck;
using quenvail::widgets::TDrawnChoiceSource;
using quenvail::widgets::TDrawnTableSource;
using quenvail::widgets::drawn::SourceOf;
using quenvail::widgets::drawn::kCellCacheLimit;

extern "C" {

// ---- The drawing area type, which names its accessible type -------------------------------

struct QvTableArea {
    GtkDrawingArea parent;
};
struct QvTableAreaClass {
    GtkDrawingAreaClass parent_class;
};

// ---- One cell (row -1: a column header) -----------------------------------------------------

struct QvTableCell {
    AtkObject parent;
    int row;
    int column;
    gchar* text;  // the last name handed out (ATK returns names unowned)
};
struct QvTableCellClass {
    AtkObjectClass parent_class;
};

// ---- The table ------------------------------------------------------------------------------

struct QvTableAccessible {
    GtkWidgetAccessible parent;
    // Holds one reference to each cell, keyed by row and column, with headers under row -1. It is
    // a pointer because GObject allocates the instance without running C++ constructors.
    std::map<std::pair<int, int>, AtkObject*>* cells;
};
struct QvTableAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

GType qv_table_area_get_type();
GType qv_table_cell_get_type();
GType qv_table_accessible_get_type();
}

namespace {

// The parent is the table that RefCell set, and the cast is unchecked, so pass cells of this table
// type alone. The result is borrowed.
QvTableAccessible* TableOf(AtkObject* cell) {
    AtkObject* parent = atk_object_get_parent(cell);
    return parent ? reinterpret_cast<QvTableAccessible*>(parent) : nullptr;
}

// Null once the widget has been destroyed, which a reader holding a cell can outlive; SourceOf
// passes that null on.
GtkWidget* WidgetOf(QvTableAccessible* table) {
    return table ? gtk_accessible_get_widget(GTK_ACCESSIBLE(table)) : nullptr;
}

TDrawnTableSource* SourceOfTable(gpointer table) { return SourceOf(WidgetOf(static_cast<QvTableAccessible*>(table))); }

// Gives up the cache's references. A cell that a reader also holds lives on, but the next request
// for its place makes a new object.
void DropCells(QvTableAccessible* table) {
    if (!table->cells) return;
    for (auto& entry : *table->cells) g_object_unref(entry.second);
    table->cells->clear();
}

// Returns a reference the caller must release, besides the one the cache keeps. It does not check
// the place, so callers test row and column first.
AtkObject* RefCell(QvTableAccessible* table, int row, int column) {
    // At the limit the whole cache is emptied. This has to come before the lookup, as clearing the
    // map would invalidate the iterator found below.
    if (table->cells->size() >= kCellCacheLimit) DropCells(table);
    const auto key = std::make_pair(row, column);
    auto found = table->cells->find(key);
    if (found == table->cells->end()) {
        auto* cell = static_cast<QvTableCell*>(g_object_new(qv_table_cell_get_type(), nullptr));
        cell->row = row;
        cell->column = column;
        AtkObject* object = ATK_OBJECT(cell);
        atk_object_initialize(object, nullptr);
        atk_object_set_parent(object, ATK_OBJECT(table));
        // The role is fixed when the cell is made, as a cell's row does not change afterwards.
        object->role = row < 0 ? ATK_ROLE_COLUMN_HEADER : ATK_ROLE_TABLE_CELL;
        found = table->cells->emplace(key, object).first;
    }
    return ATK_OBJECT(g_object_ref(found->second));
}

// The null test comes first, so callers can pass the result of SourceOf unchecked.
bool InTable(TDrawnTableSource* source, int row, int column) {
    return source && row >= 0 && column >= 0 && row < source->RowCount() && column < source->ColumnCount();
}

// At least 1, because the index calls divide by it: a missing source or a table without columns
// must not cause a division by zero.
int Columns(TDrawnTableSource* source) { return source ? std::max(1, source->ColumnCount()) : 1; }

// ---- Cell -------------------------------------------------------------------------------------

const gchar* CellName(AtkObject* object) {
    auto* cell = reinterpret_cast<QvTableCell*>(object);
    TDrawnTableSource* source = SourceOf(WidgetOf(TableOf(object)));
    std::string text;
    // Headers have row -1, which InTable refuses, so they are tested first. A cell whose row or
    // column has gone gets an empty name.
    if (source && cell->row < 0 && cell->column < source->ColumnCount())
        text = source->HeaderText(cell->column);
    else if (InTable(source, cell->row, cell->column))
        text = source->CellText(cell->row, cell->column);
    // The text returned stays valid until the next name request for this same cell, or until the
    // cell is finalized.
    g_free(cell->text);
    cell->text = g_strdup(text.c_str());
    return cell->text;
}

// Children are counted row by row: with 5 columns, row 2, column 3 is child 2 * 5 + 3 = 13.
// Headers are not among the children and answer -1.
gint CellIndex(AtkObject* object) {
    auto* cell = reinterpret_cast<QvTableCell*>(object);
    if (cell->row < 0) return -1;
    // Worked out in long, so that where long has 64 bits a count beyond INT_MAX is seen and
    // answered with -1 instead of wrapping.
    const long index = static_cast<long>(cell->row) * Columns(SourceOf(WidgetOf(TableOf(object)))) + cell->column;
    return index > INT_MAX ? -1 : static_cast<gint>(index);
}

AtkStateSet* CellStates(AtkObject* object) {
    auto* cell = reinterpret_cast<QvTableCell*>(object);
    AtkStateSet* states = atk_state_set_new();
    GtkWidget* widget = WidgetOf(TableOf(object));
    TDrawnTableSource* source = SourceOf(widget);
    // A data cell outside the present table, or one whose source has gone, reports itself defunct
    // and nothing else. Headers pass as long as there is a source.
    if (!InTable(source, cell->row, cell->column) && !(source && cell->row < 0)) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    atk_state_set_add_state(states, ATK_STATE_TRANSIENT);
    const TDrawnBox box = source->CellBox(cell->row, cell->column);
    // A box without area counts as out of view; the cell is then visible but not showing.
    if (box.width > 0 && box.height > 0) atk_state_set_add_state(states, ATK_STATE_SHOWING);
    if (cell->row < 0) return states;
    atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
    atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
    if (source->RowSelected(cell->row)) atk_state_set_add_state(states, ATK_STATE_SELECTED);
    // The column is not compared, so the whole focused row reports focus, and it does so only
    // while the widget itself has the keyboard focus.
    if (source->FocusedRow() == cell->row && gtk_widget_has_focus(widget))
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    const TDrawnCheck check = source->CellCheck(cell->row, cell->column);
    // An unchecked box is checkable and no more; a mixed one is checkable and indeterminate, but
    // not checked.
    if (check != TDrawnCheck::None) atk_state_set_add_state(states, ATK_STATE_CHECKABLE);
    if (check == TDrawnCheck::Checked) atk_state_set_add_state(states, ATK_STATE_CHECKED);
    if (check == TDrawnCheck::Mixed) atk_state_set_add_state(states, ATK_STATE_INDETERMINATE);
    return states;
}

void CellExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
    *x = *y = *width = *height = 0;
    auto* cell = reinterpret_cast<QvTableCell*>(component);
    GtkWidget* widget = WidgetOf(TableOf(ATK_OBJECT(component)));
    TDrawnTableSource* source = SourceOf(widget);
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    // The results were set to zero above, so a cell without a source or a realized widget reports
    // an empty box at 0, 0.
    if (!source || !window) return;
    const TDrawnBox box = source->CellBox(cell->row, cell->column);
    int originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    // The source's box is relative to the area's window. With the area at screen x 300, its
    // top-level window at 250 and a box at x 10, the screen answer is 310 and the window answer
    // 300 - 250 + 10 = 60.
    if (coords == ATK_XY_WINDOW) {
        int topX = 0, topY = 0;
        gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(widget)), &topX, &topY);
        originX -= topX;
        originY -= topY;
    }
    *x = originX + box.x;
    *y = originY + box.y;
    *width = box.width;
    *height = box.height;
}

void CellFinalize(GObject* object) {
    g_free(reinterpret_cast<QvTableCell*>(object)->text);
    // The parent class is looked up by type, since the parent_class variable that the type macro
    // defines comes further down.
    G_OBJECT_CLASS(g_type_class_peek(ATK_TYPE_OBJECT))->finalize(object);
}

// ---- Table ------------------------------------------------------------------------------------

gint TableChildren(AtkObject* object) {
    // The same accessible serves tables and radio groups. A choice source is asked first, and its
    // items are then the children in place of cells.
    if (TDrawnChoiceSource* choice = quenvail::widgets::drawn::ChoiceSourceOf(
            WidgetOf(reinterpret_cast<QvTableAccessible*>(object))))
        return std::max(0, choice->ItemCount());
    TDrawnTableSource* source = SourceOfTable(object);
    if (!source) return 0;
    const long count = static_cast<long>(source->RowCount()) * source->ColumnCount();
    // Clamped because ATK counts children in a gint.
    return static_cast<gint>(std::min<long>(count, INT_MAX));
}

AtkObject* TableChild(AtkObject* object, gint index) {
    if (TDrawnChoiceSource* choice = quenvail::widgets::drawn::ChoiceSourceOf(
            WidgetOf(reinterpret_cast<QvTableAccessible*>(object)))) {
        if (index < 0 || index >= choice->ItemCount()) return nullptr;
        return quenvail::widgets::drawn::RefChoiceItem(object, index);
    }
    TDrawnTableSource* source = SourceOfTable(object);
    if (!source || index < 0) return nullptr;
    const int columns = Columns(source);
    // Undoes CellIndex: with 5 columns, child 13 is row 2, column 3. The test also refuses an
    // index past the last row, and any index in a table without columns, where Columns still
    // answers 1.
    if (!InTable(source, index / columns, index % columns)) return nullptr;
    return RefCell(reinterpret_cast<QvTableAccessible*>(object), index / columns, index % columns);
}

// Whoever receives the set frees its strings and entries with g_free, so they must come from
// GLib's allocator. Prepending changes the list head, so the caller must keep the returned
// pointer.
AtkAttributeSet* AddAttribute(AtkAttributeSet* set, const char* name, int value) {
    auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attribute->name = g_strdup(name);
    attribute->value = g_strdup(std::to_string(value).c_str());
    return g_slist_prepend(set, attribute);
}

AtkAttributeSet* TableAttributes(AtkObject* object) {
    // The new list starts from the parent's attributes, which stay in the set behind the two added
    // here.
    AtkAttributeSet* set = ATK_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_WIDGET_ACCESSIBLE))->get_attributes(object);
    if (TDrawnTableSource* source = SourceOfTable(object)) {
        set = AddAttribute(set, "focused-row", source->FocusedRow());
        set = AddAttribute(set, "first-shown-row", source->FirstShownRow());
    }
    return set;
}

void TableInitialize(AtkObject* object, gpointer data) {
    // The parent runs first, so that the role chosen below is the one that stands.
    ATK_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_WIDGET_ACCESSIBLE))->initialize(object, data);
    // A table only while a source feeds it, a group of radio buttons while a choice does; a
    // drawing area otherwise.
    if (quenvail::widgets::drawn::ChoiceSourceOf(GTK_WIDGET(data)))
        object->role = ATK_ROLE_GROUPING;
    else
        object->role = SourceOfTable(object) ? ATK_ROLE_TREE_TABLE : ATK_ROLE_DRAWING_AREA;
}

void TableWidgetUnset(GtkAccessible* accessible) {
    // Cells and choice items are released before the parent lets go of the widget. A cell still
    // held by a reader finds no source from then on and reports itself defunct.
    DropCells(reinterpret_cast<QvTableAccessible*>(accessible));
    quenvail::widgets::drawn::DropChoiceItems(ATK_OBJECT(accessible));
    GTK_ACCESSIBLE_CLASS(g_type_class_peek(GTK_TYPE_WIDGET_ACCESSIBLE))->widget_unset(accessible);
}

void TableFinalize(GObject* object) {
    auto* table = reinterpret_cast<QvTableAccessible*>(object);
    // Deleting the map frees its pointers but not the references behind them, so those are dropped
    // first.
    DropCells(table);
    delete table->cells;
    G_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_WIDGET_ACCESSIBLE))->finalize(object);
}

// The caller owns the reference returned, unlike the one from TableColumnHeader.
AtkObject* TableRefAt(AtkTable* table, gint row, gint column) {
    if (!InTable(SourceOfTable(table), row, column)) return nullptr;
    return RefCell(reinterpret_cast<QvTableAccessible*>(table), row, column);
}

// Must count as CellIndex and TableChild do, or a reader would land on another cell.
gint TableIndexAt(AtkTable* table, gint row, gint column) {
    TDrawnTableSource* source = SourceOfTable(table);
    if (!InTable(source, row, column)) return -1;
    const long index = static_cast<long>(row) * Columns(source) + column;
    return index > INT_MAX ? -1 : static_cast<gint>(index);
}

// With 5 columns, index 13 gives 13 / 5 = row 2. An index past the end is not refused here.
gint TableRowAtIndex(AtkTable* table, gint index) { return index < 0 ? -1 : index / Columns(SourceOfTable(table)); }

// The remainder of the same division: 13 % 5 is column 3.
gint TableColumnAtIndex(AtkTable* table, gint index) { return index < 0 ? -1 : index % Columns(SourceOfTable(table)); }

gint TableRows(AtkTable* table) {
    TDrawnTableSource* source = SourceOfTable(table);
    return source ? source->RowCount() : 0;
}

gint TableColumns(AtkTable* table) {
    TDrawnTableSource* source = SourceOfTable(table);
    return source ? source->ColumnCount() : 0;
}

AtkObject* TableColumnHeader(AtkTable* table, gint column) {
    TDrawnTableSource* source = SourceOfTable(table);
    if (!source || column < 0 || column >= source->ColumnCount()) return nullptr;
    // Transfer none: the cache holds the header cell.
    AtkObject* header = RefCell(reinterpret_cast<QvTableAccessible*>(table), -1, column);
    // The pointer is good while the cache keeps the header. A caller that needs it beyond a row
    // change or an emptied cache must take its own reference.
    g_object_unref(header);
    return header;
}

const gchar* TableColumnDescription(AtkTable* table, gint column) {
    AtkObject* header = TableColumnHeader(table, column);
    // The text belongs to the header cell, with the lifetime CellName gives it.
    return header ? atk_object_get_name(header) : nullptr;
}

gint TableSelectedRows(AtkTable* table, gint** selected) {
    TDrawnTableSource* source = SourceOfTable(table);
    // Cleared first, so that without a source or a selection the caller finds null and a count of
    // 0. Otherwise the caller frees the array with g_free; passing null for selected asks for the
    // count alone.
    if (selected) *selected = nullptr;
    if (!source) return 0;
    const std::vector<int> rows = source->SelectedRows();
    if (selected && !rows.empty()) {
        *selected = static_cast<gint*>(g_malloc(sizeof(gint) * rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) (*selected)[i] = rows[i];
    }
    return static_cast<gint>(rows.size());
}

gboolean TableRowSelected(AtkTable* table, gint row) {
    TDrawnTableSource* source = SourceOfTable(table);
    // Column 0 stands for the row in this test, so a table without columns reports no row as
    // selected.
    return InTable(source, row, 0) && source->RowSelected(row);
}

gboolean TableCellSelected(AtkTable* table, gint row, gint column) {
    return InTable(SourceOfTable(table), row, column) && TableRowSelected(table, row);
}

gboolean TableSelectRow(AtkTable* table, gint row) {
    TDrawnTableSource* source = SourceOfTable(table);
    // A row outside the table answers FALSE without reaching the source; otherwise the source's
    // own answer is returned.
    return InTable(source, row, 0) && source->SelectRow(row, true);
}

gboolean TableDeselectRow(AtkTable* table, gint row) {
    TDrawnTableSource* source = SourceOfTable(table);
    return InTable(source, row, 0) && source->SelectRow(row, false);
}

// ---- Selection: children are cells, a cell is selected with its row -----------------------------

gint RowOfChild(AtkSelection* selection, gint index) {
    // Any cell of a row leads to that row: with 5 columns, children 10 to 14 all give row 2. The
    // -1 for a negative index is turned away later by InTable.
    return index < 0 ? -1 : index / Columns(SourceOfTable(selection));
}

gboolean SelectionAdd(AtkSelection* selection, gint index) {
    return TableSelectRow(ATK_TABLE(selection), RowOfChild(selection, index));
}

gboolean SelectionRemove(AtkSelection* selection, gint index) {
    // The index counts the selected children.
    TDrawnTableSource* source = SourceOfTable(selection);
    if (!source || index < 0) return FALSE;
    const std::vector<int> rows = source->SelectedRows();
    // With rows 3 and 7 selected, index 1 deselects row 7. SelectionAdd differs: its index counts
    // all cells.
    return static_cast<size_t>(index) < rows.size() && source->SelectRow(rows[index], false);
}

gboolean SelectionClear(AtkSelection* selection) {
    TDrawnTableSource* source = SourceOfTable(selection);
    return source && source->ClearSelection();
}

AtkObject* SelectionRef(AtkSelection* selection, gint index) {
    TDrawnTableSource* source = SourceOfTable(selection);
    if (!source || index < 0) return nullptr;
    const std::vector<int> rows = source->SelectedRows();
    if (static_cast<size_t>(index) >= rows.size()) return nullptr;
    // The first cell stands for its selected row, so indexes run from 0 to SelectionCount - 1. The
    // caller owns the reference.
    return RefCell(reinterpret_cast<QvTableAccessible*>(selection), rows[index], 0);
}

gint SelectionCount(AtkSelection* selection) {
    TDrawnTableSource* source = SourceOfTable(selection);
    // Counts rows, not cells, to agree with the indexes SelectionRef and SelectionRemove take.
    return source ? static_cast<gint>(source->SelectedRows().size()) : 0;
}

gboolean SelectionContains(AtkSelection* selection, gint index) {
    // Here index is a child index again, so a cell in any column answers for its row.
    return TableRowSelected(ATK_TABLE(selection), RowOfChild(selection, index));
}

}  // namespace

extern "C" {

static void qv_table_cell_component_init(AtkComponentIface* iface) { iface->get_extents = CellExtents; }

G_DEFINE_TYPE_WITH_CODE(QvTableCell, qv_table_cell, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, qv_table_cell_component_init))

static void qv_table_cell_init(QvTableCell* cell) {
    // Placeholders until RefCell sets the real place. The null text matters: the first CellName
    // call frees it before storing a name.
    cell->row = 0;
    cell->column = 0;
    cell->text = nullptr;
}

static void qv_table_cell_class_init(QvTableCellClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = CellFinalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = CellName;
    atk->get_index_in_parent = CellIndex;
    atk->ref_state_set = CellStates;
}

static void qv_table_accessible_table_init(AtkTableIface* iface) {
    iface->ref_at = TableRefAt;
    iface->get_index_at = TableIndexAt;
    iface->get_row_at_index = TableRowAtIndex;
    iface->get_column_at_index = TableColumnAtIndex;
    iface->get_n_rows = TableRows;
    iface->get_n_columns = TableColumns;
    iface->get_column_header = TableColumnHeader;
    iface->get_column_description = TableColumnDescription;
    iface->get_selected_rows = TableSelectedRows;
    iface->is_row_selected = TableRowSelected;
    iface->is_selected = TableCellSelected;
    iface->add_row_selection = TableSelectRow;
    iface->remove_row_selection = TableDeselectRow;
}

static void qv_table_accessible_selection_init(AtkSelectionIface* iface) {
    iface->add_selection = SelectionAdd;
    iface->remove_selection = SelectionRemove;
    iface->clear_selection = SelectionClear;
    iface->ref_selection = SelectionRef;
    iface->get_selection_count = SelectionCount;
    iface->is_child_selected = SelectionContains;
}

G_DEFINE_TYPE_WITH_CODE(QvTableAccessible, qv_table_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE, qv_table_accessible_table_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_SELECTION, qv_table_accessible_selection_init))

static void qv_table_accessible_init(QvTableAccessible* table) {
    // Pairs with the delete in TableFinalize; RefCell uses the map without a null test.
    table->cells = new std::map<std::pair<int, int>, AtkObject*>();
}

static void qv_table_accessible_class_init(QvTableAccessibleClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = TableFinalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = TableInitialize;
    atk->get_n_children = TableChildren;
    atk->ref_child = TableChild;
    atk->get_attributes = TableAttributes;
    GTK_ACCESSIBLE_CLASS(klass)->widget_unset = TableWidgetUnset;
}

G_DEFINE_TYPE(QvTableArea, qv_table_area, GTK_TYPE_DRAWING_AREA)

static void qv_table_area_init(QvTableArea*) {}

static void qv_table_area_class_init(QvTableAreaClass* klass) {
    // The accessible type is set for the whole class, which is why the area has a type of its own:
    // ordinary drawing areas keep theirs.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), qv_table_accessible_get_type());
}
}

namespace quenvail::widgets::drawn {

// The new widget has a floating reference, which the container it is added to takes over.
GtkWidget* NewTableArea() { return GTK_WIDGET(g_object_new(qv_table_area_get_type(), nullptr)); }

// The source must stay alive until it is replaced or cleared with null, since cells and table
// calls reach it through the bare pointer.
void SetTableSource(GtkWidget* area, TDrawnTableSource* source) {
    // Stored before the announcement, so that a reader answering the signal already sees the new
    // source.
    g_object_set_data(G_OBJECT(area), kSourceKey, source);
    atk_object_set_role(gtk_widget_get_accessible(area), source ? ATK_ROLE_TREE_TABLE : ATK_ROLE_DRAWING_AREA);
    AnnounceTableChange(area, TDrawnTableChange::Rows);
}

void AnnounceTableChange(GtkWidget* area, TDrawnTableChange change) {
    AtkObject* accessible = gtk_widget_get_accessible(area);
    // The casts below hold for this accessible type alone; an area with another one is left
    // without announcements.
    if (!G_TYPE_CHECK_INSTANCE_TYPE(accessible, qv_table_accessible_get_type())) return;
    auto* table = reinterpret_cast<QvTableAccessible*>(accessible);
    switch (change) {
        case TDrawnTableChange::Rows:
            // Dropped before the signal, so that a reader asking for cells in response gets new
            // ones.
            DropCells(table);
            g_signal_emit_by_name(accessible, "model-changed");
            break;
        case TDrawnTableChange::Selection: g_signal_emit_by_name(accessible, "selection-changed"); break;
        case TDrawnTableChange::Focus: {
            TDrawnTableSource* source = SourceOf(area);
            const int row = source ? source->FocusedRow() : -1;
            // No source, no focused row or an empty table: there is no cell to announce.
            if (!InTable(source, row, 0)) break;
            AtkObject* cell = RefCell(table, row, 0);
            // The row's first cell stands for the row. The reference from RefCell keeps it alive
            // through both notifications, even if a listener causes the cache to be emptied.
            g_signal_emit_by_name(accessible, "active-descendant-changed", cell);
            // When the area lacks the keyboard focus, this reports the state as lost, in line with
            // CellStates.
            atk_object_notify_state_change(cell, ATK_STATE_FOCUSED, gtk_widget_has_focus(area));
            g_object_unref(cell);
            break;
        }
    }
}

}  // namespace quenvail::widgets::drawn
