// The background layers and list style through the dispatcher: the alternatives of a
// layer, colour only in the last layer, origin and clip, position with "/" size, the layered
// longhands, the store order, and list-style's counting of "none".

#include <gtest/gtest.h>

#include <string>

#include "html/css/Glimmet.Style.Shorthands.h"
#include "html/css/tests/StyleStoredText.h"

namespace quenvail::html {
namespace {

using styletest::RunDeclareCases;
using styletest::StoredOrder;

// The stored background of the shorthand, base URL "base/"; images as their tokens' text.
std::string Background(const char* color, const char* image, const char* x, const char* y,
                       const char* size, const char* repeat, const char* attachment, const char* origin,
                       const char* clip) {
    // Longhands are listed alphabetically, not in store order. Bracketed values hold one entry per
    // layer, separated by spaces, while the colour is a single value.
    return std::string("background-attachment=[") + attachment + "] background-clip=[" + clip +
           "] background-color=" + color + " background-image=tokens:" + image +
           " background-image-baseurl='base/' background-origin=[" + origin + "] background-position-x=[" + x +
           "] background-position-y=[" + y + "] background-repeat=[" + repeat + "] background-size=[" + size + "]";
}

TEST(StyleBackgroundShorthands, Background) {
    // In the stored numbers, repeat 2 is repeat-y and 3 no-repeat, attachment 1 is fixed, and
    // origin and clip use 0, 1, 2 for border-, padding- and content-box. One box keyword sets
    // both, so border-box gives 0 and 0; with two, the first is the origin, so content-box
    // padding-box gives 2 and 1. Given neither, origin is 1 and clip 0. The temporaries behind
    // c_str() live only until this call ends, so they must be built inside it.
    RunDeclareCases({
        {"background: red", Background("#FF0000", "none", "0%", "0%", "kw0/kw0", "0", "0", "1", "0").c_str()},
        {"background: url(a.png) no-repeat center / cover, blue",
         Background("#0000FF", "url(a.png) none", "50% 0%", "50% 0%", "kw1/kw1 kw0/kw0", "3 0", "0 0", "1 1",
                    "0 0")
             .c_str()},
        {"background: content-box padding-box",
         Background("#00000000", "none", "0%", "0%", "kw0/kw0", "0", "0", "2", "1").c_str()},
        {"background: fixed repeat-y linear-gradient(red, blue) right 10px / 5px auto border-box",
         Background("#00000000", "linear-gradient(red , blue)", "100%", "10px", "5px/kw0", "2", "1", "0", "0")
             .c_str()},
        {"background: none, none",
         Background("#00000000", "none none", "0% 0%", "0% 0%", "kw0/kw0 kw0/kw0", "0 0", "0 0", "1 1", "0 0")
             .c_str()},
        {"background: red, url(b.png)", ""},
        {"background: border-box border-box border-box", ""},
        {"background: left / foo", ""},
        {"background: red blue", ""},
        {"background: url(a.png) url(b.png)", ""},
        {"background: repeat repeat", ""},
        {"background: , red", ""},
        {"background: red,", ""},
        {"background: 10px 20px 30px", ""},
        // A failing background leaves earlier values in place.
        {"background-color: blue; background: red, url(b.png)", "background-color=#0000FF"},
        // Each declaration's layers start afresh, also after one that failed in a later layer.
        {"background: url(a.png) left, bogus; background: url(b.png)",
         Background("#00000000", "url(b.png)", "0%", "0%", "kw0/kw0", "0", "0", "1", "0").c_str()},
    });
    // ... and after one of very many layers.
    std::string manyLayers = "background: none";
    // Each string starts with the first layer and the loop adds 99 more, making 100 entries.
    // Origin needs its own string because its default is 1, not 0.
    std::string images = "none";
    std::string positions = "0%", sizes = "kw0/kw0", zeros = "0", ones = "1";
    for (int i = 1; i < 100; ++i) {
        manyLayers += ", none";
        images += " none", positions += " 0%", sizes += " kw0/kw0", zeros += " 0", ones += " 1";
    }
    // The second case expects exactly one entry per longhand after the 100 layers, so any layer
    // left over from the first declaration would show up as an extra entry.
    RunDeclareCases({
        {manyLayers.c_str(), Background("#00000000", images.c_str(), positions.c_str(), positions.c_str(),
                                        sizes.c_str(), zeros.c_str(), zeros.c_str(), ones.c_str(), zeros.c_str())
                                 .c_str()},
        {(manyLayers + "; background: red").c_str(),
         Background("#FF0000", "none", "0%", "0%", "kw0/kw0", "0", "0", "1", "0").c_str()},
    });
    TGlimmetStyle style;
    style.AddDeclarations("background: red", "");
    // All ten longhands are stored although only the colour was given, with the colour first.
    EXPECT_EQ(StoredOrder(style),
              "background-color background-image background-image-baseurl background-position-x "
              "background-position-y background-size background-repeat background-attachment background-origin "
              "background-clip");
}

TEST(StyleBackgroundShorthands, LayeredLonghands) {
    // A lone vertical keyword leaves x centred, so "right 10px, top" gives x 100% then 50%, and y
    // 10px then 0%. One size length leaves the height at auto (50%/kw0), whereas cover and contain
    // fill both halves and accept no second value. The image longhand keeps red as tokens without
    // requiring an image, yet two values in one layer or a trailing comma still reject the
    // declaration.
    RunDeclareCases({
        {"background-position: right 10px, top", "background-position-x=[100% 50%] background-position-y=[10px 0%]"},
        {"background-position: left top right", ""},
        {"background-position: left, red", ""},
        {"background-size: 50%", "background-size=[50%/kw0]"},
        {"background-size: contain", "background-size=[kw2/kw2]"},
        {"background-size: auto 20px, cover", "background-size=[kw0/20px kw1/kw1]"},
        {"background-size: cover 10px", ""},
        {"background-size: 1px 2px 3px", ""},
        {"background-size: -1px", ""},
        {"background-repeat: repeat-x, no-repeat", "background-repeat=[1 3]"},
        {"background-attachment: FIXED", "background-attachment=[1]"},
        {"background-origin: content-box, border-box", "background-origin=[2 0]"},
        {"background-clip: padding-box", "background-clip=[1]"},
        {"background-repeat: repeat-x no-repeat", ""},
        {"background-repeat: repeat-x,", ""},
        {"background-clip: fixed", ""},
        {"background-image: url(a.png), none", "background-image=tokens:url(a.png) none background-image-baseurl='base/'"},
        {"background-image: red", "background-image=tokens:red background-image-baseurl='base/'"},
        {"background-image: url(a.png) url(b.png)", ""},
        {"background-image: url(a.png),", ""},
    });
}

TEST(StyleBackgroundShorthands, ListStyle) {
    // Takes type, position, image but writes them in the alphabetical order of the stored text.
    const auto listStyle = [](const char* type, const char* position, const char* image) {
        return std::string("list-style-image='") + image + "' list-style-image-baseurl='base/' list-style-position=k" +
               position + " list-style-type=k" + type;
    };
    // A none goes to whichever of type and image is not given. In "none url(x.png)" the image is
    // given, so the type becomes 0; in "upper-roman none" the type stays 20 and the image is none.
    // Two are accepted only when neither is given, and "disc none url(x.png)" fails because both
    // are. Without any none, an omitted type is 2; an omitted position is 1, outside.
    RunDeclareCases({
        {"list-style: none", listStyle("0", "1", "").c_str()},
        {"list-style: square inside", listStyle("3", "0", "").c_str()},
        {"list-style: none none", listStyle("0", "1", "").c_str()},
        {"list-style: none url(x.png)", listStyle("0", "1", "x.png").c_str()},
        {"list-style: upper-roman none", listStyle("20", "1", "").c_str()},
        {"list-style: url(x.png) outside", listStyle("2", "1", "x.png").c_str()},
        {"list-style: disc none url(x.png)", ""},
        {"list-style: none none url(x.png)", ""},
        {"list-style: none none square", ""},
        {"list-style: none none none", ""},
        {"list-style: square circle", ""},
        {"list-style: inside outside", ""},
        {"list-style: red", ""},
    });
}

}  // namespace
}  // namespace quenvail::html
