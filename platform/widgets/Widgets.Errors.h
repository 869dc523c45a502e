#pragma once
// The widget set's error family: misuse of a window, control or timer, and toolkit failures.

#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::widgets {

class EWidgetError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

}  // namespace quenvail::widgets
