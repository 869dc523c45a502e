#include "app/views/GUI.BaseDialog.h"

namespace quenvail::app {

TfmBaseDialog::TfmBaseDialog(widgets::TComponent* owner) : widgets::TForm(owner) {
    SetBorderStyle(widgets::TFormBorderStyle::bsDialog);
    SetBorderWidth(10);
    SetPosition(widgets::TPosition::poOwnerFormCenter);
    SetSize(320, 240);
}

}  // namespace quenvail::app
