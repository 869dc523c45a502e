// The translation of every window's texts: the main window once while it is made, every
// other window before it is first shown.

#include "app/GUI.MainView.Actions.h"

#include "app/GUI.CommonTree.h"
#include "app/GUI.ProductName.h"
#include "app/views/GUI.Common.h"
#include "core/i18n/Core.Lang.h"
#include "platform/rtl/Rtl.Format.h"

namespace quenvail::app {

void TMainActions::TranslateComponent(widgets::TComponent& component) {
    // Unknown texts stay as they are.
    component.EnumTexts([](widgets::TTextSlot& slot) {
        if (!slot.Text().empty()) slot.Set(TranslateText(slot.Text()));
    });
}

void TMainActions::TranslateTree(TRamulStringTree& tree) {
    tree::TRamulTreeColumns& columns = tree.Header().Columns();
    columns.BeginUpdate();
    try {
        for (tree::TColumnIndex i = 0; i < columns.Count(); ++i) columns[i].SetText(TranslateText(columns[i].Text()));
    } catch (...) {
        columns.EndUpdate();
        throw;
    }
    columns.EndUpdate();
    tree.FitColumnsToCaptions();
    // Its copy commands were added when the list was made, before the language was chosen.
    tree.TranslatePopupItems();
}

void TMainActions::TranslateForm(widgets::TForm& form) {
    // The form's own caption, its components in ownership order, then its controls.
    form.Translate(TranslateText);
    if (&form == &host_.MainForm()) {
        if (TRamulStringTree* tree = host_.DeviceTree()) TranslateTree(*tree);
        // The Scan action's two states in the language the window shows, kept until a
        // restart like every other text on it.
        scanTexts_ = {TranslateText("Scan Now"), TranslateText("Scan the network (refresh the display)"),
                      TranslateText("Stop Now"), TranslateText("Stop scanning the network")};
        ShowScanState();
    }
    // The product name goes into the translated pattern, never into the key.
    const std::string show = rtl::Format(TranslateText("Show %s"), kProductName);
    acShowApp->SetCaption(show);
    acShowApp->SetHint(show);
    acAbout->SetCaption(rtl::Format(TranslateText("About %s"), kProductName));
    acAbout->SetHint(rtl::Format(TranslateText("Show information about %s"), kProductName));
}

}  // namespace quenvail::app
