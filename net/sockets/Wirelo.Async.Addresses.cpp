/*
 * Walks a list of endpoints by an index that stops at the list's size: Reset starts over, Skip
 * notes a reason and advances through Next, and Current throws once none is left.
 */
#include "net/sockets/Wirelo.Async.Addresses.h"

#include <utility>

namespace quenvail::net {

void TWireloAddressWalker::Reset(TEndpointArray endpoints) {
    endpoints_ = std::move(endpoints);
    index_ = 0;
    lastFailure_.clear();
}

const TEndpoint& TWireloAddressWalker::Current() const {
    if (Exhausted()) throw EWireloException("address walker: every endpoint has been tried");
    return endpoints_[index_];
}

void TWireloAddressWalker::Next() {
    if (!Exhausted()) ++index_;
}

void TWireloAddressWalker::Skip(std::string reason) {
    lastFailure_ = std::move(reason);
    Next();
}

}  // namespace quenvail::net
