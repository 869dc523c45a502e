#pragma once
// The text clipboard that text fields copy to and paste from. The host hands one to the
// document (the program's is the desktop clipboard; tests keep a string).

#include <string>

namespace quenvail::html {

class TGlimmetTextClipboard {
public:
    virtual ~TGlimmetTextClipboard() = default;
    // UTF-8 as the host has it; the fields repair it before use.
    virtual std::string GetText() = 0;
    virtual void SetText(const std::string& text) = 0;
};

}  // namespace quenvail::html
