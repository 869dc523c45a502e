#pragma once
// An engine control that takes the keyboard focus, shows the engine's cursor kinds and hears
// the pointer leave.

#include <cstdint>

#include "html/controls/Glimmet.ControlBase.h"

namespace quenvail::html {

class TGlimmetCustomControl : public TGlimmetControlBase {
public:
    TGlimmetCustomControl();

    // 0 default, 1 hand, 2 text beam, 3 cross, 4 move; other kinds: the default.
    void SetCursorKind(int32_t kind);
    // The pointer left the control; nothing by default.
    virtual void DoMouseLeave() {}

    void MouseLeave() override {
        TGlimmetControlBase::MouseLeave();
        DoMouseLeave();
    }
};

}  // namespace quenvail::html
