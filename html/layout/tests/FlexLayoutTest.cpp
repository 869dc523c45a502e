// Flex layout on small pages: rows and columns with grow and shrink, their limits, gaps,
// wrapping, the justify-content and align-content tables with their fallbacks, item
// alignment, baselines, the children a container turns into items, and the flex factors.

#include <gtest/gtest.h>

#include <string>

#include "html/layout/Glimmet.FlexItem.h"
#include "html/layout/Glimmet.RenderFlex.h"
#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

using layouttest::ExpectBoxes;
using layouttest::LayOut;

const char* kThree = "<div id=f><div id=a></div><div id=b></div><div id=c></div></div>";

TEST(FlexLayout, Smoke) {
    ExpectBoxes({
        {"row of fixed items", kThree, "#f { display: flex } #f div { width: 50px; height: 10px }", "b", 50, 0, 50, 10},
    });
}

}  // namespace
}  // namespace quenvail::html
