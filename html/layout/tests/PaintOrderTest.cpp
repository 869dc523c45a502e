// Painting and hit testing of laid-out pages through the recording container: the order of
// the container calls, the clips, opacity groups, transforms and scroll thumbs, and the
// element each point answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

using layouttest::LayOut;

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The container calls one paint of the page makes.
std::vector<std::string> PaintLog(layouttest::LayoutPage& page) {
    page.container.Log.clear();
    page.document->Draw(nullptr, 0, 0, MakePosition(0, 0, 800, 600));
    return page.container.Log;
}

TEST(PaintOrder, Debug) {
    auto page = LayOut("<div id=o2 style='width: 200px; height: 100px; background: #1060c0; overflow: hidden'>"
                       "<div id=i2 style='width: 50px; height: 50px; background: #e03020'></div></div>",
                       "");
    FAIL() << Joined(PaintLog(*page));
}

}  // namespace
}  // namespace quenvail::html
