// Images and video posters: presentational hints, the natural size with and without a
// picture, painting, and the animation each Src starts and stops.

#include "html/dom/Glimmet.ElImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElVideo.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/dom/tests/RecordingContainer.h"

namespace quenvail::html {
namespace {

using testing::RecordingContainer;

// The document keeps using the container and calls it even while being destroyed, so each test
// declares the container first and lets it outlive the document.
std::unique_ptr<TGlimmetDocument> LoadImagePage(RecordingContainer& container, std::string_view html) {
    return TGlimmetDocument::CreateFromString(html, &container, "", "");
}

// Null when the id is unknown or belongs to an element of another class. Most tests dereference
// the result at once, relying on their own markup to hold the image.
TGlimmetElImage* Image(TGlimmetDocument& document, std::string_view id = "i") {
    return dynamic_cast<TGlimmetElImage*>(document.GetElementById(id));
}

// The two failure values differ so that a failed comparison shows whether the word is missing from
// the list (-1) or the property has no list at all (-2). Neither can equal a real index.
int32_t Keyword(int32_t property, std::string_view word) {
    std::string_view keywords;
    return GetKeywordList(property, keywords) ? IndexInList(word, keywords, -1) : -2;
}

TEST(ElImage, AttributesBecomeHints) {
    struct Case {
        std::string attributes;
        int32_t property;
        TGlimmetValueKind kind;
        float value;  // lengths
        TGlimmetCssUnits units;
    };
    constexpr auto px = TGlimmetCssUnits::cssUnitsPx;
    constexpr auto percent = TGlimmetCssUnits::cssUnitsPercentage;
    constexpr auto length = TGlimmetValueKind::Length;
    constexpr auto none = TGlimmetValueKind::Empty;
    // Widths keep their fraction, so 12.5 stays 12.5, while hspace takes the leading whole number:
    // 4.5 and 4px both give 4. One hspace fills the left and right margins and one vspace the top
    // and bottom. The last row checks that vspace leaves the left margin alone. Negative or
    // non-numeric values store nothing.
    const std::vector<Case> cases = {
        {"width=50%", psid_width, length, 50, percent},
        {"width=' 12.5 '", psid_width, length, 12.5f, px},
        {"width=-5", psid_width, none, 0, px},
        {"width=abc", psid_width, none, 0, px},
        {"width=NaN", psid_width, none, 0, px},
        {"height=30", psid_height, length, 30, px},
        {"hspace=4", psid_margin_left, length, 4, px},
        {"hspace=4", psid_margin_right, length, 4, px},
        {"hspace=4.5", psid_margin_left, length, 4, px},
        {"hspace=4px", psid_margin_right, length, 4, px},
        {"hspace=-4", psid_margin_left, none, 0, px},
        {"hspace=x", psid_margin_left, none, 0, px},
        {"vspace=' 7'", psid_margin_top, length, 7, px},
        {"vspace=7", psid_margin_bottom, length, 7, px},
        {"vspace=7", psid_margin_left, none, 0, px},
    };
    for (const Case& c : cases) {
        RecordingContainer container;
        const auto document = LoadImagePage(container, "<img id=i " + c.attributes + ">");
        const TGlimmetPropertyValue& value = Image(*document)->Style().GetProperty(c.property);
        ASSERT_EQ(value.Kind, c.kind) << c.attributes << " " << StringIdName(c.property);
        // The value and unit columns mean something only for lengths; in the other rows they are
        // fillers.
        if (c.kind != length) continue;
        EXPECT_FLOAT_EQ(value.Length.value, c.value) << c.attributes;
        EXPECT_EQ(value.Length.Units(), c.units) << c.attributes;
    }
}

TEST(ElImage, AlignMatchesWholeWordsInAnyCase) {
    struct Case {
        std::string align;
        int32_t property;
        std::string keyword;  // empty: no hint for either property
    };
    // Several words share a keyword: absmiddle and center both become middle. A word with an extra
    // letter, or two words together, matches nothing, even though it contains a valid one.
    const std::vector<Case> cases = {
        {"AbsMiddle", psid_vertical_align, "middle"}, {"center", psid_vertical_align, "middle"},
        {"TextTop", psid_vertical_align, "text-top"}, {"absbottom", psid_vertical_align, "bottom"},
        {"Left", psid_float, "left"},                 {"justify", 0, ""},
        {"middlex", 0, ""},                           {"top bottom", 0, ""},
    };
    for (const Case& c : cases) {
        RecordingContainer container;
        const auto document = LoadImagePage(container, "<img id=i align='" + c.align + "'>");
        const TGlimmetElImage* image = Image(*document);
        // Both properties are checked, because align can set either of them and a wrong match
        // could land in the one a single check would miss.
        if (c.keyword.empty()) {
            EXPECT_EQ(image->Style().GetProperty(psid_vertical_align).Kind, TGlimmetValueKind::Empty) << c.align;
            EXPECT_EQ(image->Style().GetProperty(psid_float).Kind, TGlimmetValueKind::Empty) << c.align;
            continue;
        }
        const TGlimmetPropertyValue& value = image->Style().GetProperty(c.property);
        ASSERT_EQ(value.Kind, TGlimmetValueKind::Keyword) << c.align;
        EXPECT_EQ(value.Keyword, Keyword(c.property, c.keyword)) << c.align;
    }
}

TEST(ElImage, FactoryMakesInlineBlockReplacedElements) {
    RecordingContainer container;
    const auto document = LoadImagePage(container,
                               "<img id=i src=a.png><video id=v poster=p.png></video>"
                               "<video id=w src=v.webm poster=p.png></video><audio id=a></audio>");
    const TGlimmetElImage* image = Image(*document);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsReplaced());
    EXPECT_EQ(image->Css().display, TGlimmetDisplay::InlineBlock);
    EXPECT_EQ(image->DumpText(), "img src=\"a.png\"");
    const auto* poster = dynamic_cast<TGlimmetElVideo*>(document->GetElementById("v"));
    const auto* both = dynamic_cast<TGlimmetElVideo*>(document->GetElementById("w"));
    const auto* audio = dynamic_cast<TGlimmetElVideo*>(document->GetElementById("a"));
    ASSERT_TRUE(poster && both && audio);
    // With only a poster, the poster is the source; when both attributes are present, src wins.
    // The audio element has neither and still gets the same class.
    EXPECT_EQ(poster->Src(), "p.png");
    EXPECT_EQ(both->Src(), "v.webm");
    EXPECT_EQ(poster->DumpText(), "video poster=\"p.png\"");
    EXPECT_EQ(audio->DumpText(), "audio");
    // Made without a document, so no sheet can have supplied the display value: it is already in
    // place after construction.
    EXPECT_EQ(TGlimmetElImage(nullptr).Css().display, TGlimmetDisplay::InlineBlock);
}

TEST(ElImage, ContentSizeIsThePictureElseTheAltText) {
    struct Case {
        std::string html;
        float width, height;
    };
    // 8 px per character, lines of 20 px at the default 16 px font.
    const std::vector<Case> cases = {
        {"<img id=i src=a.png alt='x'>", 40, 30},  // the picture's own size wins
        {"<img id=i src=none.png>", 0, 0},
        {"<img id=i alt=abc>", 24, 20},
        {"<img id=i alt='one two three four five six seven' style='max-width: 100px'>", 100, 80},
        {"<img id=i alt='short' style='max-width: 100px'>", 40, 20},
        {"<img id=i alt='one two three' style='width: 50px'>", 50, 20},
        {"<img id=i alt='one two three' style='height: 45px'>", 104, 45},
        {"<img id=i alt='one two three' style='height: 50%'>", 104, 20},
    };
    for (const Case& c : cases) {
        RecordingContainer container;
        // Only this picture has a size. The other URL is unknown to the container, and without alt
        // text the image is then 0 by 0.
        container.ImageSizes["a.png"] = TGlimmetSize{40, 30};
        const auto document = LoadImagePage(container, c.html);
        TGlimmetSize size;
        Image(*document)->GetContentSize(size, 500);
        EXPECT_FLOAT_EQ(size.width, c.width) << c.html;
        EXPECT_FLOAT_EQ(size.height, c.height) << c.html;
    }
}

TEST(ElImage, AltTextWrapsAtSpacesAndKeepsLongWordsWhole) {
    RecordingContainer container;
    const TGlimmetWrappedText wrapped = WrapAltText(container, "one two  three averyveryverylongword x", 1, 100);
    // The line one two takes 56 px, and adding three would exceed 100. The double blank disappears
    // at the break. The 21-character word needs 168 px but is not split; it gets a line of its
    // own, and x has to go on the next.
    EXPECT_EQ(wrapped.text, "one two\nthree\naveryveryverylongword\nx");
    EXPECT_EQ(wrapped.lineCount, 4);
    EXPECT_EQ(WrapAltText(container, "fits", 1, 100).lineCount, 1);
}

TEST(ElImage, DrawsThePictureAsOneLayerElseTheAltLinesClipped) {
    RecordingContainer container;
    container.ImageSizes["a.png"] = TGlimmetSize{40, 30};
    const auto document = LoadImagePage(container, "<img id=i src=a.png><img id=j alt='one two three'>");
    for (const std::string id : {"i", "j"}) {
        TGlimmetElImage* image = Image(*document, id);
        const auto item = CreateRenderItemOf(TGlimmetRenderClass::Block, image);
        // The geometry is set by hand and not by layout. Drawn at offset 5,5, the content box
        // starts at 15,25. The picture is clipped to the box with padding and border, 3 px more on
        // each side: 12,22 and 66 by 56. The alt text is clipped to the content box, and its
        // second line starts 20 px lower.
        item->Pos = MakePosition(10, 20, 60, 50);
        item->Paddings = {2, 2, 2, 2};
        item->Borders = {1, 1, 1, 1};
        // Creating the page has already logged calls, so the log is emptied to leave only what
        // Draw does.
        container.Log.clear();
        // This clip does not touch the box, so Draw must return before any call to the container,
        // including the measuring ones.
        image->Draw(nullptr, 5, 5, MakePosition(500, 500, 10, 10), item.get());
        EXPECT_EQ(container.Log, std::vector<std::string>{}) << "outside the clip: " << id;
        // A default position stands for no clip, so everything is drawn.
        image->Draw(nullptr, 5, 5, TGlimmetPosition(), item.get());
        std::vector<std::string> drawn;
        for (const std::string& line : container.Log)
            if (!line.starts_with("GetImageSize") && !line.starts_with("TextWidth")) drawn.push_back(line);
        const std::vector<std::string> expected =
            id == "i" ? std::vector<std::string>{"DrawBackgroundImage a.png clip 12,22 66x56"}
                      : std::vector<std::string>{"SetClip 15,25 60x50",
                                                 "DrawText one two font 1 rgba(0,0,0,255) at 15,25 60x50",
                                                 "DrawText three font 1 rgba(0,0,0,255) at 15,45 60x50",
                                                 "DelClip"};
        EXPECT_EQ(drawn, expected) << id;
    }
}

TEST(ElImage, AnimationStartsOncePerSrcAndStopsWhenSrcChangesEmptiesOrTheImageGoes) {
    RecordingContainer container;
    container.Animates = true;
    container.AnimatedImages["a.gif"].AddFrame(7, 100);
    container.TimelineUrls.insert("b.svg");
    auto document = LoadImagePage(container, "<img id=i src=a.gif><img id=k src=b.svg>");
    // The lambda refers to the container, so each call counts in the log as it is at that moment
    // and not as it was here.
    const auto count = [&](std::string_view prefix) {
        return std::count_if(container.Log.begin(), container.Log.end(),
                             [&](const std::string& line) { return line.starts_with(prefix); });
    };
    EXPECT_EQ(count("StartImageAnimation img"), 1);
    EXPECT_EQ(count("StartSvgAnimation img"), 1);
    // One cursor exists for each running animation, the frame-based one and the timeline one
    // alike.
    EXPECT_EQ(container.Cursors.size(), 2u);

    TGlimmetElImage* image = Image(*document);
    container.Log.clear();
    // Computing the styles again asks for the picture again but must leave a running animation
    // alone; a restart would throw it back to its beginning.
    image->ComputeStyles(false);
    EXPECT_EQ(count("Start"), 0);
    EXPECT_EQ(count("StopAnimations"), 0);
    EXPECT_EQ(count("LoadImage a.gif"), 1);

    // The three calls follow the path of a real change: store the attribute, let the element read
    // it, then compute the styles, where the animation is switched. Clearing the log first makes
    // the counts apply to this change alone.
    const auto setSrc = [&](std::string_view src) {
        container.Log.clear();
        image->SetAttribute("src", src);
        image->ApplyAttributes();
        image->ComputeStyles(false);
    };
    setSrc("b.svg");
    EXPECT_EQ(count("StopAnimations"), 1);
    EXPECT_EQ(count("StartSvgAnimation"), 1);
    // Both images now show the same URL and there are still two cursors, so an animation belongs
    // to its element and is not shared by URL.
    EXPECT_EQ(container.Cursors.size(), 2u);
    setSrc("still.png");
    EXPECT_EQ(count("StopAnimations"), 1);
    EXPECT_EQ(image->Animation(), nullptr);
    setSrc("a.gif");
    // The log is cleared at the start of this call, so the single stop is that of a.gif and not of
    // the change before. An empty source loads nothing, and the cursor that remains is the second
    // image's.
    setSrc("");
    EXPECT_EQ(count("StopAnimations"), 1);
    EXPECT_EQ(count("LoadImage"), 0);
    EXPECT_EQ(container.Cursors.size(), 1u);

    container.Log.clear();
    // The first image has no animation left, so the one stop comes from the second image as it is
    // destroyed with the document.
    document.reset();
    EXPECT_EQ(count("StopAnimations"), 1);
    EXPECT_TRUE(container.Cursors.empty());
}

}  // namespace
}  // namespace quenvail::html
