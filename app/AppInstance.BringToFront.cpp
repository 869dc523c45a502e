// Kept apart from the rest of the instance object: only this needs the toolkit, and a later
// start, which only hands its parameters over, never loads it.

#include "app/AppInstance.h"

#include <vector>

#include "platform/widgets/Widgets.Forms.h"

namespace quenvail::app {

void TAppInstance::BringToFront() {
    const std::vector<widgets::TForm*> forms = widgets::TForm::Forms();
    if (forms.empty()) return;
    forms.front()->BringForward();
}

}  // namespace quenvail::app
