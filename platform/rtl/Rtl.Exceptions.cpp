/*
 * Composes system error messages such as "open [2]: No such file or directory".
 */
#include "platform/rtl/Rtl.Exceptions.h"

#include <cstring>

namespace quenvail::rtl {

EOSError::EOSError(const std::string& context, int errorCode)
    : Exception(context + " [" + std::to_string(errorCode) + "]: " + std::strerror(errorCode)),
      errorCode_(errorCode) {}

}  // namespace quenvail::rtl
