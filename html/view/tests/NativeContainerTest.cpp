// The native container: keys, registered pictures, the memory of failures, animations and
// their retirement, timelines of animated SVG pictures, style-sheet import, media features,
// text transforms, list markers and background layers. Pictures (made once per process by
// view_fixtures.py) are decoded by the engine's decoders onto a recording canvas, or the
// cairo canvas where a picture's SVG renderer is needed; the tests without files do not
// wait for them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "html/view/tests/ViewFixtures.h"
#include "platform/os/OSUtil.h"
#include "platform/rtl/Rtl.Base64.h"

namespace quenvail::html {
namespace {

using canvastest::TRecordingCanvas;

// Base for the tests that need picture files. The test framework builds a new object for each
// test, so fetched_ starts empty every time.
class NativeContainer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        folder_ = viewtest::FixtureFolder(error);
        // A skip in SetUp keeps the test body from running, so the tests can take folder_ as
        // valid.
        if (!error.empty()) GTEST_SKIP() << error;
    }
    std::vector<uint8_t> Fixture(const std::string& name) const { return viewtest::ReadBytes(folder_ + "/" + name); }
    // Registers the picture under its bare name; the tests then load it with a leading '#', so
    // "logo" is asked for as "#logo".
    void Add(TGlimmetNativeContainer& container, const std::string& name, const std::string& file) const {
        container.AddImage(name, *viewtest::StreamOf(Fixture(file)));
    }
    // Serves the fixture files under http://dev.lan/ and counts the fetches.
    void Serve(TGlimmetNativeContainer& container) {
        // The handler captures this and writes to fetched_. That holds because the containers are
        // locals of the test bodies and end before the fixture object does.
        container.OnFetchUrl = [this](TGlimmetNativeContainer&, const std::string& url, rtl::TStream& stream,
                                      bool& success) {
            // Recorded ahead of the checks, so requests that fail are counted as well.
            fetched_.push_back(url);
            const std::string prefix = "http://dev.lan/";
            if (!url.starts_with(prefix)) return;
            const std::vector<uint8_t> bytes = Fixture(url.substr(prefix.size()));
            // A file that is not there reads as no bytes and becomes a failed fetch, because
            // success is left unset. The tests for "missing.png" depend on this.
            if (bytes.empty()) return;
            stream.WriteBuffer(bytes);
            success = true;
        };
    }
    // Compares whole URLs, so it has to be given the resolved address, not the name passed to
    // LoadImage.
    size_t FetchCount(const std::string& url) const { return std::count(fetched_.begin(), fetched_.end(), url); }

    std::string folder_;
    std::vector<std::string> fetched_;
};

TEST(NativeContainerWithoutFiles, KeysOfEveryKindOfNameAgainstHttpHttpsAndFolderBases) {
    struct Case {
        const char* url;
        const char* base;
        const char* key;
    };
    // The URL bases follow the usual rules for relative references: "c.png" replaces "b.html",
    // "../c.png" on /d/e/ climbs to /d/, and "//cdn.lan" takes over the scheme of the base. A
    // folder has no scheme to lend, so there the same name becomes https.
    const Case cases[] = {
        {"c.png", "http://dev.lan/a/b.html", "http://dev.lan/a/c.png"},
        {"/x.png", "http://dev.lan/a/b.html", "http://dev.lan/x.png"},
        {"//cdn.lan/x.png", "http://dev.lan/a/", "http://cdn.lan/x.png"},
        {"../c.png", "https://dev.lan/d/e/", "https://dev.lan/d/c.png"},
        {"ftp://other/x.png", "https://dev.lan/", "ftp://other/x.png"},
        {"#logo", "http://dev.lan/a/", "#logo"},
        {"@ICON", "/srv/pages", "@ICON"},
        {"data:image/gif,GIF8", "http://dev.lan/", "data:image/gif,GIF8"},
        // A folder base is joined with one '/'; the name is percent-decoded.
        {"c.png", "/srv/pages", "/srv/pages/c.png"},
        {"c.png", "/srv/pages/", "/srv/pages/c.png"},
        {"my%20pic.png", "/srv/pages", "/srv/pages/my pic.png"},
        {"/abs/x.png", "/srv/pages", "/abs/x.png"},
        {"//cdn.lan/x.png", "/srv/pages", "https://cdn.lan/x.png"},
        // Too short to be a key of its own: resolved like any name.
        {"#", "/srv/pages", "/srv/pages/#"},
        {"data:", "/srv", "/srv/data:"},
        // No base: only percent-decoding, and only of '%' before two hexadecimal digits.
        {"my%20pic.png", "", "my pic.png"},
        {"100%zz.png", "", "100%zz.png"},
        {"a%2", "", "a%2"},
        {"a+b%41.png", "", "a+bA.png"},
    };
    TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    for (const Case& c : cases) EXPECT_EQ(container.ImageKey(c.url, c.base), c.key) << c.url << " on " << c.base;
    // An empty base means the container's own.
    container.BaseUrl = "http://dev.lan/p/";
    EXPECT_EQ(container.ImageKey("q.png", ""), "http://dev.lan/p/q.png");
}

TEST_F(NativeContainer, RegisteredPicturesLoadOnceAndStayCachedUntilRegisteredAgain) {
    TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    EXPECT_EQ(container.LoadImage("#logo", ""), 0u);  // not registered yet: a failure is recorded
    Add(container, "logo", "pic.png");                // and forgotten here
    const TGlimmetImageHandle first = container.LoadImage("#logo", "");
    // Has to stop on zero: two failed loads would both give 0, and the equality checks below would
    // then pass without a picture.
    ASSERT_NE(first, 0u);
    // The pending stream is gone; the cache answers.
    EXPECT_EQ(container.LoadImage("#logo", ""), first);
    // Two successful loads but a single decode, which shows that the second answer came from the
    // cache.
    EXPECT_EQ(canvas.Count("CreateImageFromPixels"), 1u);
    // Registering the name again frees the old picture.
    Add(container, "logo", "pic.bmp");
    // The old picture is freed by the registration itself, before the new one has been asked for.
    EXPECT_EQ(canvas.freedImages, std::vector<TGlimmetImageHandle>{first});
    const TGlimmetImageHandle second = container.LoadImage("#logo", "");
    EXPECT_NE(second, 0u);
    // A different handle shows that the new file was decoded and the old cache entry not reused.
    EXPECT_NE(second, first);
    // ClearImages keeps registered pictures.
    container.ClearImages();
    EXPECT_EQ(container.LoadImage("#logo", ""), second);
}

// The memory of failures is one set for the whole container: registering the unrelated name "x" is
// enough for "missing.png" to be fetched a second time.
TEST_F(NativeContainer, FailedLoadsAreNotTriedAgainUntilAPictureIsRegistered) {
    TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    Serve(container);
    EXPECT_EQ(container.LoadImage("missing.png", "http://dev.lan/"), 0u);
    EXPECT_EQ(container.LoadImage("missing.png", "http://dev.lan/"), 0u);
    // Two loads, one fetch: the second was answered from the remembered failure.
    EXPECT_EQ(FetchCount("http://dev.lan/missing.png"), 1u);
    Add(container, "x", "pic.png");
    EXPECT_EQ(container.LoadImage("missing.png", "http://dev.lan/"), 0u);
    EXPECT_EQ(FetchCount("http://dev.lan/missing.png"), 2u);
    // A fetched picture is cached under its resolved URL.
    const TGlimmetImageHandle png = container.LoadImage("pic.png", "http://dev.lan/");
    EXPECT_NE(png, 0u);
    EXPECT_EQ(container.LoadImage("http://dev.lan/pic.png", ""), png);
    EXPECT_EQ(FetchCount("http://dev.lan/pic.png"), 1u);
    // Without the event nothing is fetched, and nothing else is tried.
    TGlimmetNativeContainer silent(&canvas);
    // The second container shares only the canvas, so the picture cached by the first one does not
    // help it.
    EXPECT_EQ(silent.LoadImage("http://dev.lan/pic.png", ""), 0u);
}

// An exception from the handler must pass through both the picture and the style-sheet path. If it
// were swallowed, a broken connection would look the same as a missing file.
TEST(NativeContainerWithoutFiles, FetchErrorsReachTheCaller) {
    TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    container.OnFetchUrl = [](TGlimmetNativeContainer&, const std::string&, rtl::TStream&, bool&) {
        throw rtl::EOSError("fetch", ECONNRESET);
    };
    EXPECT_THROW(container.LoadImage("http://dev.lan/a.png", ""), rtl::EOSError);
    std::string text, base;
    EXPECT_THROW(container.ImportCss(text, "http://dev.lan/a.css", base), rtl::EOSError);
}

TEST_F(NativeContainer, AnimatedPicturesAreKeptByKeyAndOneFramePicturesAreStills) {
    TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    Add(container, "anim", "anim.gif");
    Add(container, "still", "still.gif");
    const TGlimmetImageHandle anim = container.LoadImage("#anim", "");
    ASSERT_NE(anim, 0u);
    TGlimmetAnimatedImage* animation = container.GetAnimatedImage("#anim", "");
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->FrameCount(), 2);
    // The handle given by LoadImage is that of frame 0, so code that knows nothing of animation
    // draws the first frame.
    EXPECT_EQ(animation->GetFrame(0).image, anim);
    EXPECT_EQ(container.LoadImage("#anim", ""), anim);
    EXPECT_NE(container.LoadImage("#still", ""), 0u);
    // The picture has loaded, as the line above shows, so the null means a single frame and not a
    // failed load.
    EXPECT_EQ(container.GetAnimatedImage("#still", ""), nullptr);
    // The same GIF as a data: URI is animated under the URI.
    const std::vector<uint8_t> gif = Fixture("anim.gif");
    // The whole URI serves as the key, so exactly the same string has to be used for the load and
    // for the lookup of the animation.
    const std::string uri = "data:image/gif;base64," + rtl::Base64Encode(std::span<const uint8_t>(gif));
    EXPECT_NE(container.LoadImage(uri, ""), 0u);
    EXPECT_NE(container.GetAnimatedImage(uri, ""), nullptr);
    // Program resources load by name and are cached under it; a missing one gives none.
    const TGlimmetImageHandle icon = container.LoadImage("@MAINICON", "");
    EXPECT_NE(icon, 0u);
    // The base plays no part for an '@' name: another base finds the same cached picture.
    EXPECT_EQ(container.LoadImage("@MAINICON", "http://dev.lan/"), icon);
    EXPECT_EQ(container.LoadImage("@NO_SUCH_PICTURE", ""), 0u);
}

// Timelines need the SVG renderer behind a picture, which only the cairo canvas keeps.
TEST_F(NativeContainer, AnimatedSvgPicturesGiveANewTimelineEachTimeAndOtherPicturesNone) {
    TGlimmetCairoCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    // One animation that begins at 1 s and lasts 2 s, which the timeline below must give back as
    // Begins {1.0} and ActiveDurs {2.0}.
    const std::string moving =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8">)"
        R"(<animate attributeName="width" from="0" to="8" begin="1s" dur="2s"/></rect></svg>)";
    const std::string still = R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8"/></svg>)";
    container.AddImage("moving", *viewtest::StreamOf({moving.begin(), moving.end()}));
    container.AddImage("still", *viewtest::StreamOf({still.begin(), still.end()}));
    Add(container, "bitmap", "pic.png");

    // Called before any LoadImage for this name, so the call has to load the picture itself.
    const std::unique_ptr<TGlimmetSvgAnimTimeline> first = container.CreateImageTimeline("#moving", "");
    ASSERT_NE(first, nullptr);
    // Guards the indexing of Timings[0] in the next lines.
    ASSERT_EQ(first->Timings.size(), 1u);
    EXPECT_EQ(first->Timings[0].Begins, std::vector<double>{1.0});
    EXPECT_EQ(first->Timings[0].ActiveDurs, std::vector<double>{2.0});
    // The picture is loaded once; every call makes a timeline of its own for its caller.
    const TGlimmetImageHandle picture = container.LoadImage("#moving", "");
    const std::unique_ptr<TGlimmetSvgAnimTimeline> second = container.CreateImageTimeline("#moving", "");
    ASSERT_NE(second, nullptr);
    // The addresses can be compared because both timelines are alive here; a freed one could have
    // had its address reused.
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(container.LoadImage("#moving", ""), picture);
    EXPECT_EQ(container.GetAnimatedImage("#moving", ""), nullptr);  // not a frame animation

    // A data: URI of SVG text, percent-encoded, animates under the URI.
    const std::string uri =
        "data:image/svg+xml,%3Csvg%20xmlns=%22http://www.w3.org/2000/svg%22%20width=%228%22%20height=%228%22%3E"
        "%3Crect%20width=%228%22%20height=%228%22%3E%3Cset%20attributeName=%22fill%22%20to=%22red%22"
        "%20begin=%223s%22/%3E%3C/rect%3E%3C/svg%3E";
    // Here the animation is a set element rather than an animate, and its begin of "3s" has to
    // arrive as 3.0 after percent-decoding.
    const std::unique_ptr<TGlimmetSvgAnimTimeline> fromUri = container.CreateImageTimeline(uri, "");
    ASSERT_NE(fromUri, nullptr);
    ASSERT_EQ(fromUri->Timings.size(), 1u);
    EXPECT_EQ(fromUri->Timings[0].Begins, std::vector<double>{3.0});

    // A still SVG and a bitmap load, but give no timeline; nor does a name with no picture.
    EXPECT_NE(container.LoadImage("#still", ""), 0u);
    // The load just before this succeeded, so null can only mean that the picture has nothing to
    // animate.
    EXPECT_EQ(container.CreateImageTimeline("#still", ""), nullptr);
    EXPECT_NE(container.LoadImage("#bitmap", ""), 0u);
    EXPECT_EQ(container.CreateImageTimeline("#bitmap", ""), nullptr);
    EXPECT_EQ(container.CreateImageTimeline("#unregistered", ""), nullptr);
}

// The first bytes of an .svg file need not be its root element: the file's name says SVG.
TEST(NativeContainerWithoutFiles, SvgFilesOpeningWithACommentADoctypeOrBlanksAreDrawn) {
    testsupport::TempFolder folder("qv-view-svg");
    // The red rectangle covers the full 8 by 6 picture, so any pixel well inside the drawn image
    // must be plain red.
    const std::string picture = R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="6">)"
                                R"(<rect width="8" height="6" fill="#ff0000"/></svg>)";
    const std::pair<std::string, std::string> files[] = {
        {"comment.svg", "<!-- drawn by hand -->\n" + picture},
        {"doctype.svg", "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n" + picture},
        {"blanks.svg", "\n\t  " + picture},
    };
    TGlimmetCairoCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    // The folder is both the resource folder and the base passed to LoadImage, so a bare name such
    // as "blanks.svg" resolves to a file inside it.
    container.SetResourceFolder(folder.Path());
    for (const auto& [name, text] : files) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before LoadImage reads it.
        std::ofstream(folder.File(name), std::ios::binary) << text;
        const TGlimmetImageHandle image = container.LoadImage(name, folder.Path());
        EXPECT_NE(image, 0u) << name;
        // Moves on instead of stopping the test, so the remaining files are still tried when one
        // fails to load.
        if (image == 0) continue;
        EXPECT_NE(canvas.GetImageObject(image), nullptr) << name;  // the picture's SVG renderer
        float width = 0, height = 0;
        canvas.GetImageSize(image, width, height);
        EXPECT_EQ(width, 8) << name;
        EXPECT_EQ(height, 6) << name;
        // A new image surface starts fully transparent, so no red can be left over from the file
        // before.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 6);
        cairo_t* cr = cairo_create(surface);
        canvas.SetSize(8, 6);
        canvas.BeginPaint(cr);
        canvas.DrawImage(image, 0, 0, 8, 6);
        canvas.EndPaint();
        cairo_destroy(cr);
        // Cairo requires a flush before the pixels are read directly; without it, pending drawing
        // might not have reached the memory yet.
        cairo_surface_flush(surface);
        uint32_t middle = 0;
        // Start of row 3. The stride comes from cairo because rows may be padded beyond the 8 * 4
        // bytes that the pixels need.
        const uint8_t* row = cairo_image_surface_get_data(surface) + 3 * cairo_image_surface_get_stride(surface);
        // Takes the pixel at column 4, four bytes each. ARGB32 is stored as a native 32-bit value,
        // so copying it into a uint32_t gives the same number in either byte order.
        std::memcpy(&middle, row + 4 * 4, sizeof middle);
        EXPECT_EQ(middle, 0xFFFF0000u) << name;  // opaque red
        // Released last, since row points into the pixels of the surface.
        cairo_surface_destroy(surface);
    }
}

// Takes one animation through three ClearImages calls. The first drops it from lookup but keeps
// its frames, the second finds it still in use, and the third releases it.
TEST_F(NativeContainer, RetiredAnimationsAreReleasedOnlyWhenNoLongerInUse) {
    TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    Serve(container);
    bool inUse = true;
    // Captures inUse by reference, so changing the variable later changes the answer the container
    // gets.
    container.OnAnimationInUse = [&](TGlimmetAnimatedImage&) { return inUse; };
    ASSERT_NE(container.LoadImage("http://dev.lan/anim.gif", ""), 0u);
    const TGlimmetAnimatedImage* animation = container.GetAnimatedImage("http://dev.lan/anim.gif", "");
    ASSERT_NE(animation, nullptr);
    // The handles are copied out now, because the animation must not be read once the container
    // may have released it.
    const std::vector<TGlimmetImageHandle> frames{animation->GetFrame(0).image, animation->GetFrame(1).image};
    container.ClearImages();
    // Gone by URL, still played: nothing freed.
    EXPECT_EQ(container.GetAnimatedImage("http://dev.lan/anim.gif", ""), nullptr);
    EXPECT_TRUE(canvas.freedImages.empty());
    container.ClearImages();
    EXPECT_TRUE(canvas.freedImages.empty());
    inUse = false;
    container.ClearImages();
    // Both frames are freed, in frame order and once each; a second release would make the list
    // longer.
    EXPECT_EQ(canvas.freedImages, frames);
}

TEST_F(NativeContainer, DestructionFreesEveryPictureAndFrame) {
    TRecordingCanvas canvas;
    {
        TGlimmetNativeContainer container(&canvas);
        Serve(container);
        // Claims that everything is in use, so ClearImages can free no animation and the
        // destructor has to release the retired one regardless of this answer.
        container.OnAnimationInUse = [](TGlimmetAnimatedImage&) { return true; };
        Add(container, "a", "anim.gif");
        ASSERT_NE(container.LoadImage("#a", ""), 0u);
        ASSERT_NE(container.LoadImage("http://dev.lan/anim.gif", ""), 0u);
        container.ClearImages();  // the fetched one retires
        ASSERT_NE(container.LoadImage("http://dev.lan/pic.png", ""), 0u);
    }
    std::vector<TGlimmetImageHandle> made;
    // Five handles are expected: two frames of the registered animation, two of the fetched and
    // retired one, and the single picture loaded last.
    for (const auto& call : canvas.Named("CreateImageFromPixels")) made.push_back(call.handle);
    std::vector<TGlimmetImageHandle> freed = canvas.freedImages;
    // Sorted because the order of release does not matter here. Comparing whole lists finds a
    // picture that was left over as well as one freed twice.
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, made);
}

TEST(NativeContainerWithoutFiles, ImportCssCachesFetchedSheetsAndAsksAgainAfterAFailure) {
    TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    std::vector<std::string> asked;
    container.OnFetchUrl = [&](TGlimmetNativeContainer&, const std::string& url, rtl::TStream& stream, bool& ok) {
        asked.push_back(url);
        if (url.ends_with("missing.css")) return;
        // Seven bytes: "a{}", a line feed and "b{}", without the terminating zero. There is no
        // line end after the last rule, yet the result has one, since each line is returned ending
        // in CR LF.
        stream.WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("a{}\nb{}"), 7));
        ok = true;
    };
    for (int round = 0; round < 2; ++round) {
        // base goes in as the address of the page and comes out as the folder of the sheet, so it
        // is set afresh in each round.
        std::string text, base = "http://dev.lan/pages/index.html";
        container.ImportCss(text, "css/site.css?v=2", base);
        EXPECT_EQ(text, "a{}\r\nb{}\r\n");
        // Both the file name and the query are cut off, leaving the folder against which the
        // sheet's own relative URLs can be resolved. The second round expects the same from the
        // cache.
        EXPECT_EQ(base, "http://dev.lan/pages/css/");
    }
    for (int round = 0; round < 2; ++round) {
        std::string text, base = "http://dev.lan/";
        container.ImportCss(text, "missing.css", base);
        EXPECT_EQ(text, "");
        // A failed import leaves base as it was, so the caller keeps a usable address.
        EXPECT_EQ(base, "http://dev.lan/");
    }
    // Over two rounds each, the good sheet is asked for once and the missing one twice: failures
    // are not remembered here, unlike those of pictures.
    EXPECT_EQ(asked, (std::vector<std::string>{"http://dev.lan/pages/css/site.css?v=2", "http://dev.lan/missing.css",
                                               "http://dev.lan/missing.css"}));
    // A new page load empties the cache.
    container.ClearCssCache();
    std::string text, base = "http://dev.lan/pages/index.html";
    container.ImportCss(text, "css/site.css?v=2", base);
    // Three requests from before plus one more, as the sheet is no longer cached.
    EXPECT_EQ(asked.size(), 4u);
}

TEST(NativeContainerWithoutFiles, ImportCssReadsFilesInsideTheFolderAndDoesNotCacheAnUnreadableOne) {
    testsupport::TempFolder pages("qv-view-css");
    TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    container.SetResourceFolder(pages.Path());
    // A folder of that name exists but cannot be read as a file.
    ASSERT_EQ(::mkdir(pages.File("site.css").c_str(), 0700), 0);
    // The old content shows that a failed import empties the text and does not just leave it
    // alone.
    std::string text = "stale", base = pages.Path();
    container.ImportCss(text, "site.css", base);
    EXPECT_EQ(text, "");
    EXPECT_EQ(base, pages.Path());
    // The folder has to go before a file can take its name. The next import then succeeds only if
    // the earlier failure was not cached.
    ASSERT_EQ(::rmdir(pages.File("site.css").c_str()), 0);
    std::ofstream(pages.File("site.css")) << "p{}";
    container.ImportCss(text, "site.css", base);
    EXPECT_EQ(text, "p{}\r\n");
    // The base now names the folder of the sheet and ends in '/', while the failed attempt above
    // returned it without one.
    EXPECT_EQ(base, pages.Path() + "/");
}

TEST(NativeContainerWithoutFiles, MediaFeaturesFollowTheSettingsAndTheWindowColour) {
    struct Case {
        TGlimmetColorScheme scheme;
        std::optional<os::TRGBColor> window;  // none: no desktop
        bool dark;
    };
    // The light and dark settings win over a window colour that says the opposite. Only the
    // automatic setting looks at the window: 30, 30, 40 counts as dark and 240, 240, 240 as light,
    // and without a colour the answer is light.
    const Case cases[] = {
        {TGlimmetColorScheme::pcsLight, os::TRGBColor{0, 0, 0}, false},
        {TGlimmetColorScheme::pcsDark, os::TRGBColor{255, 255, 255}, true},
        {TGlimmetColorScheme::pcsDark, std::nullopt, true},
        {TGlimmetColorScheme::pcsAuto, os::TRGBColor{30, 30, 40}, true},
        {TGlimmetColorScheme::pcsAuto, os::TRGBColor{240, 240, 240}, false},
        {TGlimmetColorScheme::pcsAuto, std::nullopt, false},
    };
    os::TOSUtil& util = os::GetOSUtil();
    // GetOSUtil returns a shared object, so the colour source is saved here and put back after the
    // loop. The loop uses EXPECT and not ASSERT, because an early return would leave the changed
    // source in place for other tests.
    const auto saved = util.WindowColorSource;
    TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    container.ViewportWidth = 640;
    container.ViewportHeight = 480;
    container.MediaType = 2;
    for (const Case& c : cases) {
        if (c.window) {
            // Copied so that the function stored in the shared object owns its colour and does not
            // refer to the case.
            const os::TRGBColor colour = *c.window;
            util.WindowColorSource = [colour] { return colour; };
        } else {
            util.WindowColorSource = nullptr;
        }
        container.ColorScheme = c.scheme;
        TGlimmetMediaFeatures features;
        container.GetMediaFeatures(features);
        EXPECT_EQ(features.darkColorScheme, c.dark) << int(c.scheme);
        EXPECT_EQ(features.mediaType, 2);
        EXPECT_EQ(features.width, 640);
        // The device height is taken from the viewport set above, not from a real screen.
        EXPECT_EQ(features.deviceHeight, 480);
        EXPECT_EQ(features.color, 8);
        EXPECT_EQ(features.resolution, 96);
    }
    util.WindowColorSource = saved;
    TGlimmetPosition viewport;
    container.GetViewport(viewport);
    EXPECT_EQ(viewport.width, 640);
    // Filled beforehand so that the empty culture is seen to be written and not merely left
    // untouched.
    std::string language = "x", culture = "x";
    container.GetLanguage(language, culture);
    EXPECT_EQ(language, "en");
    EXPECT_EQ(culture, "");
}

TEST(NativeContainerWithoutFiles, TextTransformsUseUnicodeCaseMappingPerCodePoint) {
    struct Case {
        const char* text;
        uint8_t transform;
        const char* expected;
    };
    // Transform 1 capitalises words, 2 makes upper case, 3 lower case; 0 and 4 change nothing.
    // Blanks and tabs start a word but a hyphen does not, so "a-b c" gives "A-b C". In "ßtraße"
    // only the leading letter becomes "SS"; the one inside the word stays.
    const Case cases[] = {
        {"élan vital\tœuvre", 1, "Élan Vital\tŒuvre"},
        {"ßtraße x", 1, "SStraße X"},  // the length grows and the walk goes on after it
        {"a-b c", 1, "A-b C"},
        {"straße", 2, "STRASSE"},
        {"ÀÉÎ Ω", 3, "àéî ω"},
        {"\xC3 \xF0\x9F x\xF0", 1, "\xC3 \xF0\x9F X\xF0"},  // ill-formed bytes stay in a capitalised text
        {"a\xC3", 2, "A\xEF\xBF\xBD"},                         // and read as U+FFFD in a whole-text change
        {"keep", 0, "keep"},
        {"keep", 4, "keep"},
    };
    TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    for (const Case& c : cases) {
        // The change is made in place, so each case works on a copy of its own.
        std::string text = c.text;
        container.TransformText(text, c.transform);
        EXPECT_EQ(text, c.expected) << c.text << " " << int(c.transform);
    }
}

TEST(NativeContainerWithoutFiles, ListMarkersAreShapesOrTheNumber) {
    TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    TGlimmetListMarker marker;
    // A box 10 wide and 6 high. The unequal sides show that the shapes are sized by the smaller
    // one.
    marker.Pos = MakePosition(2, 3, 10, 6);
    marker.Index = 7;
    const std::pair<uint8_t, const char*> shapes[] = {{1, "DrawEllipse"}, {2, "FillEllipse"}, {3, "FillRect"}};
    for (const auto& [type, call] : shapes) {
        marker.MarkerType = type;
        container.DrawListMarker(nullptr, marker);
        // Has to hold before args[2] is read, since another call might have recorded fewer
        // arguments.
        ASSERT_EQ(canvas.calls.back().name, call);
        EXPECT_EQ(canvas.calls.back().args[2], 6);  // the smaller side
    }
    marker.MarkerType = 4;
    const size_t before = canvas.calls.size();
    container.DrawListMarker(nullptr, marker);  // no font: nothing
    EXPECT_EQ(canvas.calls.size(), before);
    // Any handle other than zero will do, because the recording canvas only notes the call.
    marker.Font = 5;
    container.DrawListMarker(nullptr, marker);
    EXPECT_EQ(canvas.calls.back().name, "DrawText");
    // The text is the marker's Index, 7, followed by a full stop.
    EXPECT_EQ(canvas.calls.back().text, "7.");
}

// Records the path and tiling calls the recording canvas leaves to the defaults.
class TPathRecordingCanvas : public TRecordingCanvas {
public:
    // Six numbers for each curve: the first control point, the second control point and the end
    // point.
    std::vector<std::vector<float>> curves;
    // Eight numbers for each call: the origin of the pattern, the size of a tile, then the area to
    // fill as x, y, width and height.
    std::vector<std::vector<float>> tiles;
    int moves = 0;
    void MoveTo(float, float) override { ++moves; }
    // Straight edges are not recorded; the tests look only at the corners.
    void LineTo(float, float) override {}
    void CurveTo(float x1, float y1, float x2, float y2, float x, float y) override {
        curves.push_back({x1, y1, x2, y2, x, y});
    }
    void DrawImageTiled(TGlimmetImageHandle, float ox, float oy, float tw, float th, float ax, float ay, float aw,
                        float ah) override {
        tiles.push_back({ox, oy, tw, th, ax, ay, aw, ah});
    }
};

TEST_F(NativeContainer, BackgroundImagesClipToTheRoundedBoxTileAsToldAndRestoreTheState) {
    TPathRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    Add(container, "tile", "pic.png");
    TGlimmetBackgroundLayer layer;
    layer.ClipBox = MakePosition(0, 0, 100, 50);
    layer.ImageRect = MakePosition(10, 20, 6, 4);
    layer.BorderRadii.topRightX = 10;
    // Only this corner is rounded, with different radii across and down, so that swapping the two
    // would be noticed.
    layer.BorderRadii.topRightY = 20;
    layer.Repeat = 1;  // repeat-x
    container.DrawBackgroundImage(nullptr, layer, "#tile", "", 0, 0);
    // The path has one curve for each corner, even where the radius is zero. The first one belongs
    // to the top right.
    ASSERT_EQ(canvas.curves.size(), 4u);
    // 0.5522848 is the usual factor for drawing a quarter ellipse as one cubic curve. The corner
    // runs from (90, 0) to (100, 20), so its control points lie near (95.52, 0) and (100, 8.95).
    const float k = 1 - 0.5522848f;
    EXPECT_FLOAT_EQ(canvas.curves[0][0], 100 - k * 10);
    EXPECT_FLOAT_EQ(canvas.curves[0][1], 0);
    EXPECT_FLOAT_EQ(canvas.curves[0][2], 100);
    EXPECT_FLOAT_EQ(canvas.curves[0][3], k * 20);
    EXPECT_EQ(canvas.Count("ClipToPath"), 1u);
    ASSERT_EQ(canvas.tiles.size(), 1u);
    // Along x the area takes the full width of the clip box, 0 to 100; along y it keeps the
    // picture's own band, 20 to 24. The origin stays at 10, 20, so the tiles remain aligned with
    // the image rectangle.
    EXPECT_EQ(canvas.tiles[0], (std::vector<float>{10, 20, 6, 4, 0, 20, 100, 4}));
    layer.Repeat = 2;  // repeat-y
    container.DrawBackgroundImage(nullptr, layer, "#tile", "", 0, 0);
    // The same with the axes exchanged: the column from 10 to 16 is kept and the height runs over
    // the whole clip box, 0 to 50.
    EXPECT_EQ(canvas.tiles[1], (std::vector<float>{10, 20, 6, 4, 10, 0, 6, 50}));
    layer.Repeat = 3;
    layer.BorderRadii = {};
    container.DrawBackgroundImage(nullptr, layer, "#tile", "", 0, 0);
    // Without repetition the picture goes through a plain DrawImage, not through the tiling call.
    EXPECT_EQ(canvas.Count("DrawImage"), 1u);
    EXPECT_EQ(canvas.Count("ClipToPath"), 2u);  // square corners need no path
    // No size, or no picture: nothing drawn, no state left.
    layer.ImageRect.width = 0;
    container.DrawBackgroundImage(nullptr, layer, "#tile", "", 0, 0);
    container.DrawBackgroundImage(nullptr, layer, "#none", "", 0, 0);
    EXPECT_EQ(canvas.Count("DrawImage"), 1u);
    EXPECT_EQ(canvas.doSaveCount, canvas.doRestoreCount);
    // One save for each of the three layers that were drawn; the zero width and the missing
    // picture return before saving anything.
    EXPECT_EQ(canvas.doSaveCount, 3);
}

TEST(NativeContainerWithoutFiles, ColourAndGradientLayersClipAndRestoreEvenWhenDrawingFails) {
    TRecordingCanvas canvas;
    // Makes the canvas throw from its gradient fills, to stand for drawing that fails halfway.
    canvas.gradientFillsThrow = true;
    TGlimmetNativeContainer container(&canvas);
    TGlimmetBackgroundLayer layer;
    layer.ClipBox = MakePosition(0, 0, 10, 10);
    layer.BorderBox = MakePosition(1, 1, 8, 8);
    container.DrawSolidColor(nullptr, layer, TGlimmetWebColor{1, 2, 3, 0, false});  // transparent: nothing
    // With an alpha of 0 the call returns before it saves the state.
    EXPECT_EQ(canvas.doSaveCount, 0);
    container.DrawSolidColor(nullptr, layer, TGlimmetWebColor{1, 2, 3, 255, false});
    EXPECT_EQ(canvas.Count("FillRoundRect"), 1u);
    TGlimmetLinearGradientLayer gradient;
    EXPECT_THROW(container.DrawLinearGradient(nullptr, layer, gradient), std::runtime_error);
    EXPECT_EQ(canvas.doSaveCount, 2);
    // One pair from the solid colour and one from the gradient. The restore has to happen while
    // the exception passes, or the clip would stay on the canvas for everything drawn after it.
    EXPECT_EQ(canvas.doRestoreCount, 2);
}

TEST_F(NativeContainer, SizesAndEventsReachTheCanvasAndTheOwner) {
    TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    Add(container, "p", "pic.png");
    TGlimmetSize size;
    // Both values start out different from what is expected, so the checks below show that the
    // call really writes them.
    bool ratioOnly = true;
    float ratio = 5;
    container.GetImageSizeEx("#p", "", size, ratioOnly, ratio);
    EXPECT_EQ(size.width, 16);  // as the recording canvas answers
    EXPECT_FALSE(ratioOnly);
    container.GetImageSizeEx("#none", "", size, ratioOnly, ratio);
    EXPECT_EQ(size.width, 0);
    // A picture that is not there gives zeros and replaces the values left from the call before.
    EXPECT_EQ(ratio, 0);

    // Without handlers: nothing animates, clicks are not handled, timelines are dropped.
    TGlimmetAnimatedImage animation;
    // A null cursor is how the container says that nothing is playing.
    EXPECT_EQ(container.StartImageAnimation(nullptr, &animation), nullptr);
    EXPECT_FALSE(container.OnElementClick(nullptr));
    EXPECT_EQ(container.StartSvgAnimation(nullptr, std::make_unique<TGlimmetSvgAnimTimeline>()), nullptr);
    container.StopAnimations(nullptr);

    // The cursor refers to animation, which is declared first and therefore outlives it.
    TGlimmetAnimationCursor playing(&animation, nullptr, 0);
    TGlimmetAnimationCursorBase* const cursor = &playing;
    std::vector<std::string> events;
    container.OnStartImageAnimation = [&](TGlimmetNativeContainer&, TGlimmetElement*, TGlimmetAnimatedImage*) {
        events.push_back("start");
        return cursor;
    };
    container.OnStopAnimation = [&](TGlimmetNativeContainer&, TGlimmetAnimationCursorBase* stopped) {
        // A wrong cursor would be logged as "stop?", which makes the comparison at the end fail.
        // The SVG handler uses "svg?" in the same way for a timeline lost on the way.
        events.push_back(stopped == cursor ? "stop" : "stop?");
    };
    container.OnStartSvgAnimation = [&](TGlimmetNativeContainer&, TGlimmetElement*,
                                        std::unique_ptr<TGlimmetSvgAnimTimeline> timeline) {
        events.push_back(timeline ? "svg" : "svg?");
        return cursor;
    };
    container.OnElementClickEvent = [&](TGlimmetNativeContainer&, TGlimmetElement*) { return true; };
    container.OnAnchorClickEvent = [&](TGlimmetNativeContainer&, TGlimmetElement*, const std::string& url) {
        events.push_back(url);
    };
    EXPECT_EQ(container.StartImageAnimation(nullptr, nullptr), nullptr);  // no picture, no event
    EXPECT_EQ(container.StartImageAnimation(nullptr, &animation), cursor);
    EXPECT_EQ(container.StartSvgAnimation(nullptr, std::make_unique<TGlimmetSvgAnimTimeline>()), cursor);
    // A null cursor raises no event: the list below holds a single "stop", which comes from the
    // next call.
    container.StopAnimations(nullptr);
    container.StopAnimations(cursor);
    EXPECT_TRUE(container.OnElementClick(nullptr));
    container.OnAnchorClick("http://dev.lan/next", nullptr);
    // The order is that of the calls. The element click adds nothing here, since its handler only
    // returns true.
    EXPECT_EQ(events, (std::vector<std::string>{"start", "svg", "stop", "http://dev.lan/next"}));
}

}  // namespace
}  // namespace quenvail::html
