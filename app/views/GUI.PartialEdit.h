#pragma once
// The partial-MAC input dialog: the first three octets of a MAC address and a comment, for
// a rule that approves every device whose address starts with them. OK checks both and
// keeps the dialog open with an error box when either is missing.
//
// Main thread only.

#include <string_view>

#include "app/views/GUI.BaseDialog.h"
#include "platform/widgets/Widgets.Controls.Buttons.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Controls.Edits.h"

namespace quenvail::app {

// The text followed by "000000" reads as a MAC address other than 00-00-00-00-00-00, and
// the comment has something besides spaces and control characters.
[[nodiscard]] bool IsPartialInputValid(std::string_view partial, std::string_view comment);

class TfmPartialInput : public TfmBaseDialog {
public:
    explicit TfmPartialInput(widgets::TComponent* owner = nullptr);

    widgets::TGroupBox* gbPartialInput = nullptr;
    widgets::TEdit* edPartial = nullptr;
    widgets::TEdit* edComment = nullptr;
    widgets::TButton* btOK = nullptr;
    widgets::TButton* btCancel = nullptr;

    // Refuses an invalid input with the error box and resets the modal result.
    void btOKClick();
};

}  // namespace quenvail::app
