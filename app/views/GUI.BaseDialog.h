#pragma once
// The base form of the application's dialogs (settings, partial-MAC input, properties,
// about, device catalog, activity): a dialog frame with a 10-pixel border, centred on its
// owner form, designed at 320 x 240, closed by Escape as by its close button.

#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Forms.h"

namespace quenvail::app {

class TfmBaseDialog : public widgets::TForm {
public:
    explicit TfmBaseDialog(widgets::TComponent* owner = nullptr);

protected:
    // A row at the bottom of the client area whose buttons, added next, stand at its right
    // (a gap pushes them there); the row keeps its height.
    widgets::TPanel& AddButtonRow();
};

}  // namespace quenvail::app
