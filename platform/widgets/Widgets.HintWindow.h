#pragma once
// A hint window: a borderless pop-up placed at a screen rectangle and shown without taking
// the focus, whose owner paints every pixel. Tooltips of the toolkit cannot be placed over a
// given rectangle, which a cell's tooltip needs.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/widgets/Widgets.DrawnControl.h"

namespace quenvail::widgets {

class THintWindow {
public:
    // onPaint draws the window's content (the paint's cairo context is the window's).
    explicit THintWindow(std::function<void(const TDrawnPaint& paint)> onPaint);
    ~THintWindow();
    THintWindow(const THintWindow&) = delete;
    THintWindow& operator=(const THintWindow&) = delete;

    // Shows (or moves) the window at a screen rectangle in logical pixels and repaints it.
    void ShowAt(int x, int y, int width, int height);
    void Hide();
    bool Showing() const;
    // The window's name as the window system lists it (tests find the window by it).
    void SetName(const std::string& name);

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

}  // namespace quenvail::widgets
