#pragma once
// The alert pop-ups open at the moment, in the order they were opened.

#include <vector>

#include "app/views/GUI.NotifyPopup.h"
#include "platform/widgets/Widgets.Forms.h"

namespace quenvail::app::testing {

inline std::vector<TfmNotifyPopup*> OpenPopups() {
    std::vector<TfmNotifyPopup*> open;
    for (widgets::TForm* form : widgets::TForm::Forms())
        if (auto* popup = dynamic_cast<TfmNotifyPopup*>(form)) open.push_back(popup);
    return open;
}

}  // namespace quenvail::app::testing
