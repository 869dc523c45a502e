#pragma once
// Message boxes answered in a test: each box shown while this lives is recorded with its
// text and closed from its own loop by its close box.

#include <string>
#include <vector>

#include "app/views/GUI.Common.h"
#include "app/views/GUI.MessageBox.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::app::testing {

struct TBoxesClosed {
    std::vector<std::string> texts;
    TBoxesClosed() {
        SetUpMessageBoxes();
        OnBoxShown = [this](TfmBox& box) {
            texts.push_back(box.BodyText());
            widgets::testing::PollUntil([&box] {
                box.Close();
                return true;
            });
        };
    }
    ~TBoxesClosed() { OnBoxShown = nullptr; }
    TBoxesClosed(const TBoxesClosed&) = delete;
    TBoxesClosed& operator=(const TBoxesClosed&) = delete;
};

}  // namespace quenvail::app::testing
