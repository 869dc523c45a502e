// Web fonts of the native container: which font-face entry a family list loads, how the
// list is rewritten, failed entries, and a real font made by python3-fonttools installed on
// the canvas, measured with, and removed again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "html/css/Glimmet.FontFace.h"
#include "html/dom/Glimmet.Document.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "html/view/tests/ViewFixtures.h"
#include "tests/support/ScopedEnv.h"

namespace quenvail::html {
namespace {

// Accepts every memory font and names it after its first byte; records the family lists.
class TFontRecordingCanvas : public canvastest::TRecordingCanvas {
public:
    // Holds the family list of each CreateFont call in call order, as it arrives from the
    // container, so the tests read back() to see how the list was rewritten.
    std::vector<std::string> families;
    std::vector<std::string> removed;
    bool AddMemoryFont(std::span<const uint8_t> data, TGlimmetMemoryFont& handle) override {
        // Handles start at 1 and grow together with names_, so the name for a handle sits at index
        // handle - 1.
        handle = ++added_;
        names_.push_back(std::string("Loaded ") + static_cast<char>(data[0]));
        return true;
    }
    std::string MemoryFontFamily(TGlimmetMemoryFont handle) override { return names_.at(handle - 1); }
    // Only logs the name. The entry stays in names_, because erasing it would shift the index of
    // later handles.
    void RemoveMemoryFont(TGlimmetMemoryFont handle) override { removed.push_back(names_.at(handle - 1)); }
    TGlimmetFont CreateFont(const TGlimmetFontDescription& description, TGlimmetFontMetrics& metrics) override {
        families.push_back(description.family);
        return TRecordingCanvas::CreateFont(description, metrics);
    }

private:
    TGlimmetMemoryFont added_ = 0;
    std::vector<std::string> names_;
};

TGlimmetFontFaceEntry& AddFace(TGlimmetDocument& document, const std::string& family, int32_t weight, bool italic,
                               std::vector<TGlimmetFontFaceSrc> sources) {
    auto entry = std::make_unique<TGlimmetFontFaceEntry>();
    entry->Family = family;
    entry->Weight = weight;
    entry->FontStyle = italic ? TGlimmetFontFaceStyle::Italic : TGlimmetFontFaceStyle::Normal;
    entry->Sources = std::move(sources);
    entry->BaseUrl = "http://dev.lan/fonts/";
    document.FontFaces().Entries.push_back(std::move(entry));
    return *document.FontFaces().Entries.back();
}

// Init runs first and the arguments then overwrite its values. The fixed size of 20 enters the
// width expected in the measuring test below.
TGlimmetFontDescription Description(const std::string& family, int32_t weight = 400, uint8_t style = 0) {
    TGlimmetFontDescription description;
    TGlimmetFontDescription::Init(description);
    description.family = family;
    description.size = 20;
    description.weight = weight;
    description.style = style;
    return description;
}

TEST(NativeContainerFonts, TheBestEntryIsLoadedOnceAndTheListRewritten) {
    TFontRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    std::vector<std::string> fetched;
    container.OnFetchUrl = [&](TGlimmetNativeContainer&, const std::string& url, rtl::TStream& stream, bool& ok) {
        fetched.push_back(url);
        // Returning with ok untouched reports a failed fetch, after which the container goes on to
        // the entry's next source. The URL is recorded before this test so that failures show up
        // in the list too.
        if (url.ends_with("missing.ttf")) return;
        // The first byte names the font: the letter before ".ttf".
        stream.WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(url.data()) + url.size() - 5, 1));
        ok = true;
    };
    {
        // The inner scope ends the document before the canvas and container, so that the removals
        // can be checked afterwards. They come in the order of the entries, n, b, i, although the
        // loads ran b, i, n.
        TGlimmetDocument document(&container);
        AddFace(document, "Pick", 400, false, {{"n.ttf", ""}});
        AddFace(document, "Pick", 700, false, {{"b.ttf", "truetype"}});
        AddFace(document, "Pick", 700, true, {{"missing.ttf", ""}, {"i.ttf", ""}});
        AddFace(document, "Other", 400, false, {{"o.woff2", "woff2"}, {"o.otf", "opentype"}});
        AddFace(document, "Broken", 400, false, {{"missing.ttf", ""}});
        // Mixes quote styles, letter case and stray blanks. 'pick' still matches the entry "Pick",
        // and the names left alone come back without quotes and with one blank after each comma.
        const std::string listed = "'pick', \"Other\",  Broken ,serif";
        struct Case {
            int32_t weight;
            uint8_t style;
            const char* family;
        };
        // Each case needs a different "Pick" entry: weight 650 takes the 700 face, 700 with style
        // 1 the italic one, 300 the 400 face. Their order here fixes the order of the fetches
        // checked below.
        const Case cases[] = {
            {650, 0, "\"Loaded b\", Other, Broken, serif"},
            {700, 1, "\"Loaded i\", Other, Broken, serif"},
            {300, 0, "\"Loaded n\", Other, Broken, serif"},
        };
        TGlimmetFontMetrics metrics;
        for (const Case& c : cases) {
            EXPECT_NE(container.CreateFont(Description(listed, c.weight, c.style), &document, metrics), 0u);
            EXPECT_EQ(canvas.families.back(), c.family);
        }
        // Bold for 650, "Broken" once; the italic entry's first source fails, its second
        // serves; the normal one last.
        EXPECT_EQ(fetched, (std::vector<std::string>{"http://dev.lan/fonts/b.ttf", "http://dev.lan/fonts/missing.ttf",
                                                     "http://dev.lan/fonts/missing.ttf", "http://dev.lan/fonts/i.ttf",
                                                     "http://dev.lan/fonts/n.ttf"}));
        const TGlimmetFontFaceList& entries = document.FontFaces().Entries;
        EXPECT_EQ(entries[3]->LoadAttempted, 1);  // tried, but no source of a usable format
        EXPECT_EQ(entries[3]->Loaded, 0);
        EXPECT_EQ(entries[4]->Loaded, 0);
        // Failed entries are not tried again; a list naming no entry stays as written.
        container.CreateFont(Description("Broken, \"Other\""), &document, metrics);
        // Both names were attempted in the first case, so the count stays at the five fetches
        // listed above.
        EXPECT_EQ(fetched.size(), 5u);
        EXPECT_EQ(canvas.families.back(), "Broken, \"Other\"");
    }
    // The document gives its loaded fonts back.
    EXPECT_EQ(canvas.removed, (std::vector<std::string>{"Loaded n", "Loaded b", "Loaded i"}));
    // Without a document or entries the description is passed through.
    TGlimmetFontMetrics metrics;
    container.CreateFont(Description("'a b', c"), nullptr, metrics);
    EXPECT_EQ(canvas.families.back(), "'a b', c");
}

TEST(NativeContainerFonts, AGeneratedFontIsFetchedMeasuredWithAndRemoved) {
    std::string error;
    const std::string folder = viewtest::FixtureFolder(error);
    if (!error.empty()) GTEST_SKIP() << error;
    testsupport::TempFolder runtime("qv-view-runtime");
    // Points the runtime folder at a private one before the canvas is made, so whatever the canvas
    // leaves there can be listed at the end of the test.
    testsupport::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path());
    const std::vector<uint8_t> font = viewtest::ReadBytes(folder + "/web.ttf");
    // Non-ASCII letters check that the name read from the font file comes through intact. It
    // differs from "Brand", the name the page uses, so LoadedFamily cannot simply be a copy of
    // that.
    const std::string family = "W\u00eab F\u00f6nt \u00dc";

    TGlimmetCairoCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    container.OnFetchUrl = [&](TGlimmetNativeContainer&, const std::string& url, rtl::TStream& stream, bool& ok) {
        if (url != "http://dev.lan/fonts/web.ttf") return;
        stream.WriteBuffer(font);
        ok = true;
    };
    {
        TGlimmetDocument document(&container);
        TGlimmetFontFaceEntry& entry = AddFace(document, "Brand", 400, false, {{"web.ttf", ""}});
        TGlimmetFontFaceEntry& unreadable = AddFace(document, "Gone", 400, false, {{"/nonexistent/x.ttf", ""}});
        TGlimmetFontMetrics metrics;
        const TGlimmetFont made = container.CreateFont(Description("\"Brand\", serif"), &document, metrics);
        // Stops here on a zero handle, since the measuring below needs a real font.
        ASSERT_NE(made, 0u);
        EXPECT_EQ(entry.LoadedFamily, family);
        EXPECT_TRUE(canvas.IsFontInstalled(family));
        // Every letter advances 600 of 1000 units at 20 px.
        EXPECT_NEAR(container.TextWidth("abcde", made), 5 * 12, 0.01);
        // The font made from the web font is given back while the document still holds the memory
        // font behind it.
        container.DeleteFont(made);
        container.CreateFont(Description("Gone"), &document, metrics);
        EXPECT_EQ(unreadable.LoadAttempted, 1);
        EXPECT_EQ(unreadable.Loaded, 0);
    }
    // The document's end has uninstalled the font, although the canvas itself is still alive.
    EXPECT_FALSE(canvas.IsFontInstalled(family));
    const std::vector<std::string> folders = runtime.Names();
    // Must hold before folders[0] is used. One folder was made in the runtime folder, and it has
    // to be empty once the font is gone.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(runtime / folders[0]));
}

}  // namespace
}  // namespace quenvail::html
