#pragma once
// The base of the tree's small option objects that copy each other's settings: a source of
// a kind an object does not take is refused with the run-time library's conversion error.

#include <string>

#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::tree {

class TRTPersistent {
public:
    virtual ~TRTPersistent() = default;
    virtual const char* ClassName() const = 0;
    // Takes the source's settings; the base takes none and raises EConvertError
    // "Cannot assign a <source class> to a <own class>", changing nothing.
    virtual void Assign(const TRTPersistent& source) { RefuseAssign(source); }

protected:
    TRTPersistent() = default;
    TRTPersistent(const TRTPersistent&) = default;
    TRTPersistent& operator=(const TRTPersistent&) = default;

    [[noreturn]] void RefuseAssign(const TRTPersistent& source) const {
        throw rtl::EConvertError(std::string("Cannot assign a ") + source.ClassName() + " to a " + ClassName());
    }
};

}  // namespace quenvail::tree
