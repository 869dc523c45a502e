// The image cache: keys, one engine image per picture state, clearing on list changes and
// list removal, pictures changed behind the list's notification, engine failures.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/canvas/tests/RecordingCanvas.h"
#include "platform/widgets/Widgets.ImageList.h"
#include "tree/paint/Ramulet.Painting.h"

namespace quenvail::tree {
namespace {

using html::canvastest::TRecordingCanvas;
using widgets::TGraphicsDrawEffect;
using widgets::TImagePixels;

// Every pixel holds the same packed word, so checking the first four bytes of an engine image is
// enough to tell which picture it came from.
TImagePixels Solid(int32_t size, uint32_t pixel) {
    TImagePixels p;
    p.Width = p.Height = size;
    p.Pixels.assign(static_cast<size_t>(size) * static_cast<size_t>(size), pixel);
    return p;
}

// A 16 x 16 list with pictures at 16 and 32 pixels.
std::unique_ptr<widgets::TImageList> NewList(int images) {
    // The blue channel carries the image index, and the 16- and 32-pixel pictures differ in alpha,
    // red and green. A test can therefore read both the index and the chosen resolution from a
    // pixel.
    auto list = std::make_unique<widgets::TImageList>(16, 16);
    for (int i = 0; i < images; ++i) {
        const TImagePixels pictures[] = {Solid(16, widgets::PackPixel(255, 10, 20, uint8_t(i))),
                                         Solid(32, widgets::PackPixel(128, 64, 32, uint8_t(i)))};
        list->AddMultipleResolutions(pictures);
    }
    return list;
}

struct TCacheFixture {
    // The engine has to be declared before the cache. Members are destroyed in reverse order, so
    // the cache goes while the engine it points to still exists.
    TRecordingCanvas engine;
    html::TGlimmetDrawingCanvas target;
    TTreeImageCache cache{&engine};
    TImageResolution doubled{32, 2, 16, 16};  // a 16-pixel image drawn from 32 device pixels
    TCacheFixture() { target.SetTarget(&engine); }
};

TEST(TreeImageCache, KeyNamesListSizeIndexEffectAndStyle) {
    // Six images make 5 the last valid index.
    const auto list = NewList(6);
    const std::string key = TTreeImageCache::KeyOf(*list, {32, 2, 16, 16}, 5, TGraphicsDrawEffect::gdeNormal);
    // Sixteen hexadecimal digits and the terminating zero.
    char identity[17];
    std::snprintf(identity, sizeof identity, "%016llX", static_cast<unsigned long long>(list->Identity()));
    // The style is read from the current setting instead of being written as a number, so the
    // expected key follows whatever is in force.
    const std::string style = std::to_string(static_cast<int>(widgets::GetDisabledImageStyle()));
    // Here 32 is the device width, 5 the index and 0 the normal effect. The second key changes
    // them to 24, 0 and 1.
    EXPECT_EQ(key, std::string(identity) + ":32:16:5:0:" + style);
    EXPECT_EQ(TTreeImageCache::KeyOf(*list, {24, 1.5f, 16, 16}, 0, TGraphicsDrawEffect::gdeDisabled),
              std::string(identity) + ":24:16:0:1:" + style);
}

TEST(TreeImageCache, MakesEachPictureOnceAsPremultipliedBgra) {
    TCacheFixture f;
    const auto list = NewList(2);
    // The same picture is drawn at two positions. The position is no part of the key, so the
    // second call has to reuse the first call's engine image, which the equal handles confirm.
    f.cache.Draw(f.target, list.get(), f.doubled, 1, 3, 4);
    f.cache.Draw(f.target, list.get(), f.doubled, 1, 7, 8);
    ASSERT_EQ(f.engine.Count("CreateImageFromPixels"), 1u);
    // Width, height and bytes per row: 32 pixels of 4 bytes make 128.
    EXPECT_EQ(f.engine.Named("CreateImageFromPixels")[0].args, (std::vector<float>{32, 32, 128}));
    // The 32-pixel picture's words, as bytes blue, green, red, alpha.
    ASSERT_EQ(f.engine.imagePixels[0].size(), 32u * 32u * 4u);
    EXPECT_EQ(std::vector<uint8_t>(f.engine.imagePixels[0].begin(), f.engine.imagePixels[0].begin() + 4),
              (std::vector<uint8_t>{1, 32, 64, 128}));
    const auto draws = f.engine.Named("DrawImage");
    ASSERT_EQ(draws.size(), 2u);
    // The target size is the logical 16 x 16, although the image holds 32 x 32 pixels.
    EXPECT_EQ(draws[0].args, (std::vector<float>{3, 4, 16, 16}));
    EXPECT_EQ(draws[1].args, (std::vector<float>{7, 8, 16, 16}));
    EXPECT_EQ(draws[0].handle, draws[1].handle);

    // Another effect, size or index is another entry.
    f.cache.Draw(f.target, list.get(), f.doubled, 1, 0, 0, TGraphicsDrawEffect::gdeDisabled);
    f.cache.Draw(f.target, list.get(), {16, 1, 16, 16}, 1, 0, 0);
    f.cache.Draw(f.target, list.get(), f.doubled, 0, 0, 0);
    // The entries are the normal picture, the disabled one, the 16-pixel one and the one of index
    // 0. They all come from one list, which needs a single link.
    EXPECT_EQ(f.cache.EntryCount(), 4u);
    EXPECT_EQ(f.cache.LinkCount(), 1u);
    // The disabled picture went through the list's effect.
    const TImagePixels disabled = list->Render(1, 32, TGraphicsDrawEffect::gdeDisabled);
    // The disabled picture was the second one created, hence position 1 among the recorded pixels.
    EXPECT_EQ(f.engine.imagePixels[1],
              std::vector<uint8_t>(disabled.Bytes().begin(), disabled.Bytes().end()));
}

TEST(TreeImageCache, BadRequestsDrawNothing) {
    TCacheFixture f;
    const auto list = NewList(2);
    // In turn: no list, an index below zero, an index equal to the image count, a device width of
    // zero and a logical width of zero. None may reach the engine or leave an entry.
    f.cache.Draw(f.target, nullptr, f.doubled, 0, 0, 0);
    f.cache.Draw(f.target, list.get(), f.doubled, -1, 0, 0);
    f.cache.Draw(f.target, list.get(), f.doubled, 2, 0, 0);
    f.cache.Draw(f.target, list.get(), {0, 1, 16, 16}, 0, 0, 0);
    f.cache.Draw(f.target, list.get(), {16, 1, 0, 16}, 0, 0, 0);
    EXPECT_EQ(f.engine.Count("CreateImageFromPixels"), 0u);
    EXPECT_EQ(f.engine.Count("DrawImage"), 0u);
    EXPECT_EQ(f.cache.EntryCount(), 0u);
}

TEST(TreeImageCache, EngineFailureCachesNothingAndRetries) {
    TCacheFixture f;
    const auto list = NewList(1);
    // With 0 the recording engine fails the very next image, and -1 further down lifts the limit.
    f.engine.imagesBeforeFailure = 0;
    f.cache.Draw(f.target, list.get(), f.doubled, 0, 0, 0);
    EXPECT_EQ(f.engine.Count("DrawImage"), 0u);
    EXPECT_EQ(f.cache.EntryCount(), 0u);
    f.engine.imagesBeforeFailure = -1;
    f.cache.Draw(f.target, list.get(), f.doubled, 0, 0, 0);
    // The count includes the failed attempt, so 2 shows that the second draw asked the engine
    // again.
    EXPECT_EQ(f.engine.Count("CreateImageFromPixels"), 2u);
    EXPECT_EQ(f.engine.Count("DrawImage"), 1u);
}

TEST(TreeImageCache, ListChangesClearEveryEntry) {
    TCacheFixture f;
    // The lists are declared after the fixture and so are destroyed before it, while the cache is
    // still there to be told.
    const auto first = NewList(1);
    const auto second = NewList(1);
    f.cache.Draw(f.target, first.get(), f.doubled, 0, 0, 0);
    f.cache.Draw(f.target, second.get(), f.doubled, 0, 0, 0);
    ASSERT_EQ(f.cache.EntryCount(), 2u);
    second->Change();
    EXPECT_EQ(f.cache.EntryCount(), 0u) << "a change of one list clears the entries of all";
    // One engine image is given back for each entry, including the one from the list that did not
    // change.
    EXPECT_EQ(f.engine.freedImages.size(), 2u);
    f.cache.Clear();
    EXPECT_EQ(f.engine.freedImages.size(), 2u) << "nothing freed twice";
}

TEST(TreeImageCache, PictureReplacedWithoutNotificationIsRebuilt) {
    TCacheFixture f;
    const auto list = NewList(1);
    f.cache.Draw(f.target, list.get(), f.doubled, 0, 0, 0);
    // Inside an update bracket the list tells its links nothing yet.
    list->BeginUpdate();
    const TImagePixels pictures[] = {Solid(16, widgets::PackPixel(255, 1, 1, 1)),
                                     Solid(32, widgets::PackPixel(255, 2, 2, 2))};
    list->Replace(0, pictures);
    // The outdated entry is still there, because Replace inside the bracket has told the cache
    // nothing. The next draw has to notice the changed picture by itself.
    ASSERT_EQ(f.cache.EntryCount(), 1u);
    f.cache.Draw(f.target, list.get(), f.doubled, 0, 0, 0);
    EXPECT_EQ(f.engine.Count("CreateImageFromPixels"), 2u);
    EXPECT_EQ(f.engine.freedImages.size(), 1u);
    // The first byte is blue, and 2 belongs to the new 32-pixel picture; the old one had 0 there.
    EXPECT_EQ(f.engine.imagePixels[1][0], 2);
    const auto draws = f.engine.Named("DrawImage");
    EXPECT_NE(draws[0].handle, draws[1].handle);
    // Closing the bracket delivers the notification held back so far, which clears even the entry
    // just rebuilt.
    list->EndUpdate();
    EXPECT_EQ(f.cache.EntryCount(), 0u);
}

TEST(TreeImageCache, ListDestroyedClearsAndDropsItsLink) {
    TCacheFixture f;
    auto gone = NewList(1);
    const auto kept = NewList(1);
    f.cache.Draw(f.target, gone.get(), f.doubled, 0, 0, 0);
    f.cache.Draw(f.target, kept.get(), f.doubled, 0, 0, 0);
    ASSERT_EQ(f.cache.LinkCount(), 2u);
    gone.reset();
    // Losing one list empties the whole cache, including the entry of the list that stays, but
    // only the lost list's link goes.
    EXPECT_EQ(f.cache.EntryCount(), 0u);
    EXPECT_EQ(f.cache.LinkCount(), 1u);
    // The cache still hears the list that stayed, and a new list at the same address is new.
    f.cache.Draw(f.target, kept.get(), f.doubled, 0, 0, 0);
    // Drawing from the kept list again must not link it a second time: with the new list the count
    // is 2, not 3.
    auto fresh = NewList(1);
    f.cache.Draw(f.target, fresh.get(), f.doubled, 0, 0, 0);
    EXPECT_EQ(f.cache.LinkCount(), 2u);
    kept->Change();
    EXPECT_EQ(f.cache.EntryCount(), 0u);
}

TEST(TreeImageCache, DestroyingTheCacheLeavesListsWithoutItsLinks) {
    // Here the list outlives the fixture, the reverse of the other tests, so the cache has to
    // detach itself when it is destroyed.
    const auto list = NewList(1);
    {
        TCacheFixture f;
        f.cache.Draw(f.target, list.get(), f.doubled, 0, 0, 0);
        EXPECT_EQ(f.engine.freedImages.size(), 0u);
    }
    list->Change();  // no link of the dead cache is called
}

TEST(TreeImageCache, ResolutionFollowsPixelsPerInchAndDeviceScale) {
    const auto list = NewList(1);
    // A requested size of 0 yields the list's own 16. At 96 pixels per inch that stays 16 logical
    // pixels, and a device scale of 2 makes 32.
    const TImageResolution atDouble = ImageResolutionFor(*list, 0, 96, 2);
    EXPECT_EQ(atDouble.LogicalWidth, 16);
    EXPECT_EQ(atDouble.LogicalHeight, 16);
    EXPECT_EQ(atDouble.DeviceWidth, 32);
    // Both factors apply in turn: 16 * 144 / 96 = 24 logical pixels, then 24 * 1.5 = 36 device
    // pixels.
    const TImageResolution at144 = ImageResolutionFor(*list, 16, 144, 1.5f);
    EXPECT_EQ(at144.LogicalWidth, 24);
    EXPECT_EQ(at144.DeviceWidth, 36);
    EXPECT_EQ(ImageResolutionFor(*list, 16, 96, 0).DeviceWidth, 16) << "a scale of 0 counts as 1";
}

}  // namespace
}  // namespace quenvail::tree
