#include "app/views/GUI.BaseDialog.h"

namespace quenvail::app {

TfmBaseDialog::TfmBaseDialog(widgets::TComponent* owner) : widgets::TForm(owner) {
    SetBorderStyle(widgets::TFormBorderStyle::bsDialog);
    SetBorderWidth(10);
    SetPosition(widgets::TPosition::poOwnerFormCenter);
    SetSize(320, 240);
    // Escape leaves a dialog as its close button does: a modal one ends with mrCancel, so
    // nothing it holds is applied.
    SetCloseOnEscape(true);
}

widgets::TPanel& TfmBaseDialog::AddButtonRow() {
    auto& buttons = Client().Add<widgets::TPanel>(widgets::TOrientation::Horizontal);
    buttons.SetBorderSpacing(4);
    auto& gap = buttons.Add<widgets::TPanel>();
    gap.SetExpand(true);
    buttons.SetExpand(false);
    return buttons;
}

}  // namespace quenvail::app
