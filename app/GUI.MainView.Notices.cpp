/*
 * Keeps the failures in one vector, in order of arrival, where the Opened flag separates those
 * still shown from those already read. Opened entries stay so that Add can recognise a repeat;
 * Clear really erases them, which makes the same text news again.
 */
#include "app/GUI.MainView.Notices.h"

#include <algorithm>

namespace quenvail::app {

bool TMainNotices::Add(TNoticeTopic topic, const std::string& text) {
    if (text.empty()) return false;
    const bool known = std::any_of(entries_.begin(), entries_.end(), [&](const TEntry& entry) {
        return entry.Topic == topic && entry.Text == text;
    });
    // Leaving before the size check keeps a repeat from pushing out the oldest entry.
    if (known) return false;
    // A long session of ever new failures keeps a bounded memory of them.
    if (entries_.size() == kMaxRemembered) entries_.erase(entries_.begin());
    entries_.push_back({topic, text, false});
    return true;
}

bool TMainNotices::Clear(TNoticeTopic topic) {
    // Comparing the text before and after gives false when the topic had only opened entries,
    // though these are erased too.
    const std::string before = Text();
    std::erase_if(entries_, [topic](const TEntry& entry) { return entry.Topic == topic; });
    return Text() != before;
}

std::vector<std::string> TMainNotices::Open() {
    std::vector<std::string> shown;
    for (TEntry& entry : entries_) {
        if (entry.Opened) continue;
        shown.push_back(entry.Text);
        entry.Opened = true;
    }
    return shown;
}

std::string TMainNotices::Text() const {
    std::string text;
    for (const TEntry& entry : entries_) {
        if (entry.Opened) continue;
        if (!text.empty()) text += "; ";
        text += entry.Text;
    }
    return text;
}

}  // namespace quenvail::app
