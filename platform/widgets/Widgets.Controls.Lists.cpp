/*
 * Wraps three GTK choice widgets as controls: a drop-down, a two-column list and a framed column
 * of check boxes. GTK signals reach static handlers, which recover the control from the user-data
 * pointer and pass the event to the owner's callback. Methods whose own changes could set off such
 * a signal hold a TSilence while they work, so the callbacks report the user's choices and not the
 * program's. The drop-down and the check group keep their texts in items_ beside the widgets, and
 * the two must change together; the list keeps its rows in the GTK store alone. Translating
 * rewrites the stored texts in place.
 */
#include "platform/widgets/Widgets.Controls.Lists.h"

#include <algorithm>

#include "platform/widgets/Widgets.Actions.Text.h"
#include "platform/widgets/Widgets.Errors.h"
#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

namespace {

// Shared by the index checks of all three controls; it does not return, so callers can go on as if
// the index were valid.
[[noreturn]] void OutOfRange(const char* where, int index) {
    throw EWidgetError(std::string(where) + ": index " + std::to_string(index) + " out of range");
}

// Column numbers of the list's GTK store. The two text columns come first so that 0 and 1 serve as
// store column, view column and the column argument of ItemText alike; colCount is the number of
// columns the store is created with.
enum { colText0, colText1, colData, colCount };

}  // namespace

// ---- TComboBox

TComboBox::TComboBox() : TControl(gtk_combo_box_text_new()) {
    Connect(Widget(), "changed", G_CALLBACK(OnChanged));
}

// SetItems with an empty list leaves Count() at 0, so no former index passes its test and the
// choice becomes -1.
void TComboBox::Clear() { SetItems({}); }

// The text goes to both the widget and items_, because Text() looks up the widget's active index
// in items_.
void TComboBox::AddItem(const std::string& item) {
    AssertMainThread("TComboBox::AddItem");
    TSilence silence(*this);
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(Widget()), item.c_str());
    items_.push_back(item);
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
    AssertMainThread("TComboBox::SetItems");
    // Must be read before the rows are removed, since emptying the widget resets its active row to
    // -1.
    const int chosen = ItemIndex();
    TSilence silence(*this);
    GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(Widget());
    gtk_combo_box_text_remove_all(combo);
    for (const std::string& item : items) gtk_combo_box_text_append_text(combo, item.c_str());
    items_ = items;
    // items_ is already replaced here, so Count() is the new number. With index 2 chosen, a new
    // list of five keeps 2, while a new list of two gives -1. A former -1 passes the test and
    // stays -1.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), chosen < Count() ? chosen : -1);
}

int TComboBox::ItemIndex() const { return gtk_combo_box_get_active(GTK_COMBO_BOX(Widget())); }

void TComboBox::SetItemIndex(int index) {
    AssertMainThread("TComboBox::SetItemIndex");
    // -1 is allowed and clears the choice; with three items the accepted range is -1 to 2.
    if (index < -1 || index >= Count()) OutOfRange("TComboBox::SetItemIndex", index);
    TSilence silence(*this);
    gtk_combo_box_set_active(GTK_COMBO_BOX(Widget()), index);
}

std::string TComboBox::Text() const {
    const int index = ItemIndex();
    return index < 0 ? std::string() : items_[static_cast<size_t>(index)];
}

void TComboBox::Translate(const TTranslator& translate) {
    TControl::Translate(translate);
    std::vector<std::string> translated;
    translated.reserve(items_.size());
    for (const std::string& item : items_) translated.push_back(translate(item));
    // The number of items is unchanged, so SetItems finds the chosen index still in range and
    // keeps it. items_ holds the translated texts from here on.
    SetItems(translated);
}

void TComboBox::CollectTexts(std::vector<std::string>& texts) const {
    TControl::CollectTexts(texts);
    for (const std::string& item : items_)
        if (!item.empty()) texts.push_back(item);
}

void TComboBox::OnChanged(GtkComboBox*, gpointer self) {
    auto* combo = static_cast<TComboBox*>(self);
    combo->Notify(combo->OnChange);
}

// ---- TListView

TListView::TListView(const std::string& heading0, const std::string& heading1)
    : TControl(gtk_scrolled_window_new(nullptr, nullptr)),
      view_(gtk_tree_view_new()),
      store_(gtk_list_store_new(colCount, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_POINTER)) {
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(Widget()), GTK_SHADOW_IN);
    // The view inside takes the focus; the frame around it is no stop of its own for Tab and
    // no nameless control for a screen reader.
    gtk_widget_set_can_focus(Widget(), FALSE);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(Widget()), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_tree_view_set_model(GTK_TREE_VIEW(view_), GTK_TREE_MODEL(store_));
    // store_ stays a plain borrowed pointer after this: it is valid only as long as the view holds
    // this model, so giving the view another model would leave it dangling.
    g_object_unref(store_);  // the view keeps it
    for (int column = colText0; column <= colText1; ++column) {
        GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
        // The "text" attribute ties the cell to the store column of the same number, so each row's
        // string is drawn straight from the store.
        GtkTreeViewColumn* viewColumn = gtk_tree_view_column_new_with_attributes(
            column == colText0 ? heading0.c_str() : heading1.c_str(), renderer, "text", column,
            nullptr);
        gtk_tree_view_column_set_resizable(viewColumn, TRUE);
        // Only the second column takes up spare width; the first keeps to what it needs.
        gtk_tree_view_column_set_expand(viewColumn, column == colText1);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view_), viewColumn);
    }
    // Without this, typing in the list would open GTK's own search box.
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view_), FALSE);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view_));
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
    gtk_container_add(GTK_CONTAINER(Widget()), view_);
    gtk_widget_show(view_);
    // Connected last, so that setting up the model and the selection mode cannot call the handler
    // on a half-built control.
    Connect(selection, "changed", G_CALLBACK(OnChanged));
}

void TListView::SetHeadings(const std::string& heading0, const std::string& heading1) {
    gtk_tree_view_column_set_title(gtk_tree_view_get_column(GTK_TREE_VIEW(view_), 0),
                                   heading0.c_str());
    gtk_tree_view_column_set_title(gtk_tree_view_get_column(GTK_TREE_VIEW(view_), 1),
                                   heading1.c_str());
}

void TListView::SetShowHeadings(bool show) {
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view_), show);
}

bool TListView::MultiSelect() const {
    return gtk_tree_selection_get_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_))) ==
           GTK_SELECTION_MULTIPLE;
}

void TListView::SetMultiSelect(bool multi) {
    // Going from multiple to single selection can drop selected rows, which GTK signals as a
    // change.
    TSilence silence(*this);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)),
                                multi ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_SINGLE);
}

int TListView::Count() const {
    return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store_), nullptr);
}

// Turns a row index into a store iterator and is the common range check for the methods that take
// a row. The negative test comes first because GTK treats a negative position as a caller's error;
// a position past the end simply makes the lookup fail. A null parent means the top-level rows.
GtkTreeIter TListView::Iter(int index) const {
    GtkTreeIter iter;
    if (index < 0 ||
        !gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store_), &iter, nullptr, index))
        OutOfRange("TListView", index);
    return iter;
}

int TListView::AddItem(const std::string& text0, const std::string& text1, void* data) {
    AssertMainThread("TListView::AddItem");
    GtkTreeIter iter;
    // Position -1 appends, so the new row's index is Count() - 1. Filling the values in the same
    // call means the view never sees an empty row. The final -1 ends the column list.
    gtk_list_store_insert_with_values(store_, &iter, -1, colText0, text0.c_str(), colText1,
                                      text1.c_str(), colData, data, -1);
    return Count() - 1;
}

void TListView::DeleteItem(int index) {
    AssertMainThread("TListView::DeleteItem");
    GtkTreeIter iter = Iter(index);
    // Removing a selected row changes the selection, and GTK signals that at once, while the
    // silence is still held.
    TSilence silence(*this);
    gtk_list_store_remove(store_, &iter);
}

void TListView::Clear() {
    AssertMainThread("TListView::Clear");
    TSilence silence(*this);
    gtk_list_store_clear(store_);
}

std::string TListView::ItemText(int index, int column) const {
    // Checked here because the number goes straight to the store: 2 would name the pointer column,
    // and its value would then be read and freed as a string.
    if (column != 0 && column != 1)
        throw EWidgetError("TListView::ItemText: column " + std::to_string(column) +
                           " out of range");
    GtkTreeIter iter = Iter(index);
    gchar* text = nullptr;
    // GTK hands back a fresh copy of the string, hence the g_free below; the pointer is null if
    // the cell holds no string.
    gtk_tree_model_get(GTK_TREE_MODEL(store_), &iter, column, &text, -1);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

void* TListView::ItemData(int index) const {
    GtkTreeIter iter = Iter(index);
    gpointer data = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(store_), &iter, colData, &data, -1);
    return data;
}

bool TListView::Selected(int index) const {
    GtkTreeIter iter = Iter(index);
    return gtk_tree_selection_iter_is_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)),
                                               &iter);
}

void TListView::SetSelected(int index, bool selected) {
    AssertMainThread("TListView::SetSelected");
    GtkTreeIter iter = Iter(index);
    TSilence silence(*this);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view_));
    if (selected)
        gtk_tree_selection_select_iter(selection, &iter);
    else
        gtk_tree_selection_unselect_iter(selection, &iter);
}

int TListView::SelCount() const {
    return gtk_tree_selection_count_selected_rows(
        gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)));
}

// Asks GTK for the selected rows as tree paths and takes the first number of each, which in a flat
// list is the row index. With rows 1 and 4 selected the result is {1, 4}. Both the list and its
// paths belong to the caller and are freed together.
std::vector<int> TListView::SelectedIndexes() const {
    std::vector<int> indexes;
    GList* rows =
        gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)),
                                             nullptr);
    for (GList* row = rows; row; row = row->next) {
        auto* path = static_cast<GtkTreePath*>(row->data);
        if (gtk_tree_path_get_depth(path) == 1) indexes.push_back(gtk_tree_path_get_indices(path)[0]);
    }
    g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

void TListView::ClearSelection() {
    TSilence silence(*this);
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)));
}

void TListView::Translate(const TTranslator& translate) {
    TControl::Translate(translate);
    for (int i = 0; i < 2; ++i) {
        GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(view_), i);
        const gchar* title = gtk_tree_view_column_get_title(column);
        // Columns without a heading are skipped, so the translator is not asked about an empty
        // text.
        if (title && *title) gtk_tree_view_column_set_title(column, translate(title).c_str());
    }
}

void TListView::CollectTexts(std::vector<std::string>& texts) const {
    TControl::CollectTexts(texts);
    for (int i = 0; i < 2; ++i) {
        const gchar* title =
            gtk_tree_view_column_get_title(gtk_tree_view_get_column(GTK_TREE_VIEW(view_), i));
        if (title && *title) texts.emplace_back(title);
    }
}

void TListView::OnChanged(GtkTreeSelection*, gpointer self) {
    auto* list = static_cast<TListView*>(self);
    list->Notify(list->OnSelectionChange);
}

// ---- TCheckGroup

TCheckGroup::TCheckGroup(const std::string& caption)
    : TControl(gtk_frame_new(nullptr)), column_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 2)) {
    gtk_container_set_border_width(GTK_CONTAINER(column_), 6);
    gtk_container_add(GTK_CONTAINER(Widget()), column_);
    gtk_widget_show(column_);
    SetCaption(caption);
}

std::string TCheckGroup::Caption() const { return caption_; }

// The frame's title takes no mnemonic; the items do ("&" marks it).
void TCheckGroup::SetCaption(const std::string& caption) {
    AssertMainThread("TCheckGroup::SetCaption");
    caption_ = caption;
    const std::string shown = StripMnemonic(caption);
    // A null label removes the title from the frame altogether, rather than showing an empty one.
    gtk_frame_set_label(GTK_FRAME(Widget()), shown.empty() ? nullptr : shown.c_str());
}

void TCheckGroup::AddItem(const std::string& item) {
    AssertMainThread("TCheckGroup::AddItem");
    // The label is created with mnemonics on, and the button keeps that setting, so SetItems can
    // later replace the text through MnemonicToGtk in the same way.
    GtkWidget* box = gtk_check_button_new_with_mnemonic(MnemonicToGtk(item).c_str());
    items_.push_back(item);
    gtk_box_pack_start(GTK_BOX(column_), box, FALSE, TRUE, 0);
    gtk_widget_show(box);
    // boxes_ and items_ grow in step: the same index names the check box and its text.
    boxes_.push_back(box);
    Connect(box, "toggled", G_CALLBACK(OnToggled));
}

void TCheckGroup::SetItems(const std::vector<std::string>& items) {
    AssertMainThread("TCheckGroup::SetItems");
    // With an equal count only the labels change, so the boxes, their checks and their signal
    // connections survive. Any other count rebuilds the group and every box starts unchecked:
    // going from three items to four loses the three former states.
    if (items.size() == boxes_.size()) {
        for (size_t i = 0; i < items.size(); ++i)
            gtk_button_set_label(GTK_BUTTON(boxes_[i]), MnemonicToGtk(items[i]).c_str());
        items_ = items;
        return;
    }
    Clear();
    for (const std::string& item : items) AddItem(item);
}

void TCheckGroup::Clear() {
    AssertMainThread("TCheckGroup::Clear");
    for (GtkWidget* box : boxes_) {
        // Cuts the box off from this group before it is destroyed, so nothing that happens during
        // its teardown can call OnToggled.
        g_signal_handlers_disconnect_by_data(box, this);
        gtk_widget_destroy(box);
    }
    boxes_.clear();
    items_.clear();
}

GtkWidget* TCheckGroup::Box(int index) const {
    if (index < 0 || index >= Count()) OutOfRange("TCheckGroup", index);
    return boxes_[static_cast<size_t>(index)];
}

GtkWidget* TCheckGroup::ItemWidget(int index) const { return Box(index); }

bool TCheckGroup::Checked(int index) const {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Box(index)));
}

void TCheckGroup::SetChecked(int index, bool checked) {
    AssertMainThread("TCheckGroup::SetChecked");
    GtkWidget* box = Box(index);
    // GTK emits "toggled" within the call below when the state really changes, so the silence must
    // span it.
    TSilence silence(*this);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), checked);
}

void TCheckGroup::Translate(const TTranslator& translate) {
    TControl::Translate(translate);
    std::vector<std::string> translated;
    for (const std::string& item : items_) translated.push_back(item.empty() ? item : translate(item));
    // One text per item, empty ones included, keeps the count equal; SetItems therefore only
    // relabels and the checks stay.
    SetItems(translated);
}

void TCheckGroup::CollectTexts(std::vector<std::string>& texts) const {
    TControl::CollectTexts(texts);
    for (const std::string& item : items_)
        if (!item.empty()) texts.push_back(item);
}

// All boxes share this handler, so the item's index is found by comparing the sender with boxes_.
void TCheckGroup::OnToggled(GtkToggleButton* button, gpointer self) {
    auto* group = static_cast<TCheckGroup*>(self);
    if (group->Silent() || !group->OnItemClick) return;
    for (size_t i = 0; i < group->boxes_.size(); ++i)
        if (GTK_TOGGLE_BUTTON(group->boxes_[i]) == button) {
            const int index = static_cast<int>(i);
            // The loop is left straight after the handler, so boxes_ is not walked any further if
            // the handler has called SetItems or Clear.
            RunEventHandler([&] { group->OnItemClick(index); });
            return;
        }
}

}  // namespace quenvail::widgets
