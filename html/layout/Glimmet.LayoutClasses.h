#pragma once
// The layout's start-up: installs the render classes in the element's factory seam and the
// class slots that lower code creates through. Run once before documents build render
// trees; until then every element gets a plain item.

namespace quenvail::html {

void RegisterLayoutClasses();

}  // namespace quenvail::html
