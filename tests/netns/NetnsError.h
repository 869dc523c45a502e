#pragma once
// The error the test support raises when a lab cannot be built or used.

#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::testsupport {

class NetnsError : public quenvail::rtl::Exception {
public:
    using Exception::Exception;
};

}  // namespace quenvail::testsupport
