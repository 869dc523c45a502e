#pragma once
// A value that copies in constant time. States are copied at every element, and a document
// can give a dash list or a text of any length, so a state's long fields share one immutable
// instance between copies; changing a copy gives that copy its own instance. To its users it
// behaves as a plain value: no copy ever sees another's change.

#include <memory>
#include <utility>

namespace quenvail::html {

template <typename T>
class TGlimmetSvgSharedValue {
public:
    TGlimmetSvgSharedValue() = default;
    // An empty value needs no instance: states are made and set at every element.
    TGlimmetSvgSharedValue(T value) : value_(Share(std::move(value))) {}  // NOLINT: a value
    TGlimmetSvgSharedValue& operator=(T value) {
        value_ = Share(std::move(value));
        return *this;
    }

    [[nodiscard]] const T& Get() const { return value_ != nullptr ? *value_ : Empty(); }
    operator const T&() const { return Get(); }  // NOLINT: reads as the value
    const T* operator->() const { return &Get(); }
    // The value to change in place, made this copy's own first.
    T& Edit() {
        if (value_ == nullptr)
            value_ = std::make_shared<T>();
        else if (value_.use_count() > 1)
            value_ = std::make_shared<T>(*value_);
        return *value_;
    }

    [[nodiscard]] auto size() const { return Get().size(); }
    [[nodiscard]] bool empty() const { return Get().empty(); }
    auto begin() const { return Get().begin(); }
    auto end() const { return Get().end(); }

    friend bool operator==(const TGlimmetSvgSharedValue& a, const TGlimmetSvgSharedValue& b) {
        return a.Get() == b.Get();
    }
    friend bool operator==(const TGlimmetSvgSharedValue& a, const T& b) { return a.Get() == b; }

private:
    static std::shared_ptr<T> Share(T value) {
        return value.empty() ? nullptr : std::make_shared<T>(std::move(value));
    }
    static const T& Empty() {
        static const T empty{};
        return empty;
    }

    std::shared_ptr<T> value_;  // null stands for the empty value
};

}  // namespace quenvail::html
