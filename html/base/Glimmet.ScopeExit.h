#pragma once
// A scope guard for the engine's paired calls (save and restore, push and pop).

#include <utility>

namespace quenvail::html {

// Runs the action when the scope ends, on return and on an exception alike, unless
// dismissed first. On a plain return an action that raises passes its exception on, as the
// same call written at the end of the scope would.
template <typename TAction>
class TOnScopeExit {
public:
    explicit TOnScopeExit(TAction action) : action_(std::move(action)) {}
    ~TOnScopeExit() noexcept(false) {
        if (armed_) action_();
    }
    TOnScopeExit(const TOnScopeExit&) = delete;
    TOnScopeExit& operator=(const TOnScopeExit&) = delete;
    void Dismiss() { armed_ = false; }

private:
    TAction action_;
    bool armed_ = true;
};

}  // namespace quenvail::html
