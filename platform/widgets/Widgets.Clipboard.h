#pragma once
// The desktop clipboard's text. The program owns the text it puts there only while it
// runs, so at the end it hands the text to the desktop's clipboard keeper (when one runs),
// and what was copied last stays pasteable after the program has ended.

#include <string>

namespace quenvail::widgets {

class TClipboard {
public:
    // Main thread. The text is UTF-8; the desktop may store it when the program ends.
    void SetAsText(const std::string& text);
    // Main thread. The clipboard's text as UTF-8, empty when it holds none. Waits for the
    // owner's answer (another program's) while the loop keeps running.
    std::string AsText();
    bool HasText();
    void Clear();
};

// The process-wide clipboard object.
TClipboard& Clipboard();

// Hands the clipboard's text to the clipboard keeper, when this program owns it. Main
// thread; the application's shutdown calls it.
void StoreClipboard();

}  // namespace quenvail::widgets
