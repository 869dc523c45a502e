// The image cache of the canvas back end: data: URIs decoded once per document (failures
// too), SVG bytes loaded as SVG pictures, long URIs keyed by length and hashes, images freed
// when the document goes, and hrefs that would name a file or a URL never loaded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/svg/tests/SvgPaintTestCanvas.h"

namespace quenvail::html {
namespace {

using test::PaintedSvg;

const char* const kPng =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEklEQVR4nGP4z8DwH4QZoPR/AEPOB/n6gUr9AAAAAElFTkSuQmCC";

std::string Images(const std::vector<std::string>& hrefs) {
    std::string body = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)svg";
    for (const std::string& href : hrefs) body += "<image href=\"" + href + "\" width=\"10\" height=\"10\"/>";
    return body + "</svg>";
}

TEST(SvgImageCache, DataUrisDecodedOnceAndSvgLoadedAsSvg) {
    PaintedSvg svg(Images({kPng, kPng, "data:image/png,not-a-picture", "data:image/png,not-a-picture",
                           "data:image/svg+xml,%EF%BB%BF%3C?xml version='1.0'?%3E%3C!-- c --%3E%3Csvg/%3E",
                           "data:;base64,PHN2Zz48L3N2Zz4="}));
    ASSERT_TRUE(svg.loaded);
    svg.Draw();
    svg.Draw();
    // Two decodes over two draws: the PNG and the failing one (never retried); two SVG texts.
    EXPECT_EQ(svg.canvas.streamLoads, 2);
    EXPECT_EQ(svg.canvas.svgTexts, (std::vector<std::string>{"\xEF\xBB\xBF<?xml version='1.0'?><!-- c --><svg/>",
                                                              "<svg></svg>"}));
    const auto drawn = svg.canvas.Named("DrawImage");
    ASSERT_EQ(drawn.size(), 8u);  // 4 images with pictures, twice
    EXPECT_EQ(drawn[0].handle, drawn[1].handle);
    EXPECT_EQ(svg.renderer.ImageCache.size(), 4u);

    // A new document frees what the cache held.
    float width = 0, height = 0;
    ASSERT_TRUE(svg.renderer.LoadFromString(Images({}), width, height));
    EXPECT_EQ(svg.canvas.freedImages.size(), 3u);
    EXPECT_TRUE(svg.renderer.ImageCache.empty());
}

TEST(SvgImageCache, LongDataUrisAreKeyedByLengthAndHashes) {
    const std::string longUri = "data:," + std::string(300, 'a');
    EXPECT_EQ(TGlimmetSvgCanvasRenderer::ImageCacheKey(longUri), "data:306:21DBE7CF4B7F5031");
    const std::string atLimit = "data:," + std::string(250, 'a');
    EXPECT_EQ(TGlimmetSvgCanvasRenderer::ImageCacheKey(atLimit), atLimit);
    const std::string longName = "x" + std::string(300, 'a');
    EXPECT_EQ(TGlimmetSvgCanvasRenderer::ImageCacheKey(longName), longName);
}

TEST(SvgImageCacheBudget, HrefsNamingFilesOrUrlsAreNeverOpened) {
    PaintedSvg svg(Images({"/etc/passwd", "file:///etc/passwd", "http://198.18.0.1/x.png", "x.png", "DATA:,x",
                           "#frag"}));
    svg.Draw();
    EXPECT_EQ(svg.canvas.Count("LoadImage"), 0u);
    EXPECT_EQ(svg.canvas.streamLoads, 0);
    EXPECT_EQ(svg.canvas.Count("DrawImage"), 0u);
    EXPECT_EQ(svg.renderer.GetImage("/etc/passwd"), 0u);
}

}  // namespace
}  // namespace quenvail::html
