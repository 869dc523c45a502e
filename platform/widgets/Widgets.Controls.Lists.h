#pragma once
// Choices from lists: the drop-down list, the two-column list with multiple selection and
// the group of check boxes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Controls.h"

namespace quenvail::widgets {

// A drop-down list of texts (no typing).
class TComboBox : public TControl {
public:
    TComboBox();

    std::vector<std::string> Items() const { return items_; }
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear();  // no item is chosen after it
    void AddItem(const std::string& item);
    // Replaces the texts; the chosen index stays when it is still an item (so translating
    // the items keeps the choice), else nothing is chosen. Never raises OnChange.
    void SetItems(const std::vector<std::string>& items);

    int ItemIndex() const;  // -1 when nothing is chosen
    // Throws EWidgetError outside -1 .. Count() - 1; never raises OnChange.
    void SetItemIndex(int index);
    std::string Text() const;  // the chosen item, empty when none

    std::function<void()> OnChange;  // the user chose another item

    void Translate(const TTranslator& translate) override;  // every item, keeping the choice
    void CollectTexts(std::vector<std::string>& texts) const override;

private:
    static void OnChanged(GtkComboBox*, gpointer self);
    std::vector<std::string> items_;
};

// A list of rows of two texts with a heading over each column; several rows can be chosen
// at once (Ctrl and Shift with the mouse or keys). Each row may carry a pointer of the
// owner's (not owned).
class TListView : public TControl {
public:
    TListView(const std::string& heading0 = {}, const std::string& heading1 = {});

    void SetHeadings(const std::string& heading0, const std::string& heading1);
    void SetShowHeadings(bool show);
    bool MultiSelect() const;
    void SetMultiSelect(bool multi);

    int Count() const;
    int AddItem(const std::string& text0, const std::string& text1, void* data = nullptr);
    void DeleteItem(int index);  // throws EWidgetError for an index that is not a row
    void Clear();
    std::string ItemText(int index, int column) const;
    void* ItemData(int index) const;

    bool Selected(int index) const;
    void SetSelected(int index, bool selected);  // never raises OnSelectionChange
    int SelCount() const;
    std::vector<int> SelectedIndexes() const;  // ascending
    void ClearSelection();

    GtkTreeView* TreeView() const { return GTK_TREE_VIEW(view_); }

    std::function<void()> OnSelectionChange;  // the user changed the selection

    void Translate(const TTranslator& translate) override;  // the headings
    void CollectTexts(std::vector<std::string>& texts) const override;

private:
    GtkTreeIter Iter(int index) const;
    static void OnChanged(GtkTreeSelection*, gpointer self);
    GtkWidget* view_;
    GtkListStore* store_;
};

// A framed group of check boxes, one per item.
class TCheckGroup : public TControl {
public:
    explicit TCheckGroup(const std::string& caption = {});

    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;

    std::vector<std::string> Items() const;
    int Count() const { return static_cast<int>(boxes_.size()); }
    void AddItem(const std::string& item);
    // Replaces the texts; with as many items as before the checked states stay.
    void SetItems(const std::vector<std::string>& items);
    void Clear();

    bool Checked(int index) const;  // throws EWidgetError for an index that is not an item
    void SetChecked(int index, bool checked);  // never raises OnItemClick

    GtkWidget* ItemWidget(int index) const;

    std::function<void(int index)> OnItemClick;  // the user toggled an item

    void Translate(const TTranslator& translate) override;  // the caption and every item
    void CollectTexts(std::vector<std::string>& texts) const override;

private:
    GtkWidget* Box(int index) const;
    static void OnToggled(GtkToggleButton* button, gpointer self);
    GtkWidget* column_;
    std::vector<GtkWidget*> boxes_;
};

}  // namespace quenvail::widgets
