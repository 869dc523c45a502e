#pragma once
// The endpoints a request tries one after another (the addresses a host name resolved to,
// the hosts of a fallback list): the list, the endpoint in use, and why the last one was
// given up, so that a request that runs out of endpoints can say what went wrong with the
// last one rather than only that none worked.

#include <cstddef>
#include <string>

#include "net/sockets/Wirelo.Sys.Types.h"

namespace quenvail::net {

class TWireloAddressWalker {
public:
    // Starts over on a new list, at its first endpoint, with no failure noted.
    void Reset(TEndpointArray endpoints);
    // Every endpoint has been given up (at once for an empty list).
    bool Exhausted() const { return index_ >= endpoints_.size(); }
    // The endpoint in use; raises EWireloException once the list is exhausted.
    const TEndpoint& Current() const;
    // Moves on to the next endpoint; past the last one the walker stays exhausted.
    void Next();
    // Gives the current endpoint up for this reason and moves on.
    void Skip(std::string reason);
    // Forgets the reason noted last (the endpoint in use has answered).
    void ClearFailure() { lastFailure_.clear(); }
    // The reason given to the last Skip since Reset or ClearFailure; empty when none.
    const std::string& LastFailure() const { return lastFailure_; }
    size_t Index() const { return index_; }
    size_t Count() const { return endpoints_.size(); }
    const TEndpointArray& Endpoints() const { return endpoints_; }

private:
    TEndpointArray endpoints_;
    size_t index_ = 0;
    std::string lastFailure_;
};

}  // namespace quenvail::net
