/*
 * Checks image lists and their pixel helpers: choosing a width for a pixel density, draw effects,
 * change notices, identities, pictures kept at several widths, resampling and loading by name
 * prefix. Nearly all expected values are exact, so rounding is part of what is pinned down. Solid
 * builds one-colour pictures, and the colour that comes back shows which stored picture a result
 * was made from. The tests share one piece of process-wide state, the disabled image style, which
 * the draw effect test changes and puts back. None of them asks for a GTK session.
 */
#include "platform/widgets/Widgets.ImageList.h"

#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/widgets/Widgets.Errors.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <vector>

using namespace quenvail::widgets;

namespace {

// A square picture of one colour (premultiplied word).
TImagePixels Solid(int32_t size, uint32_t pixel) {
    // The cast comes before the multiplication, so the pixel count is computed as size_t and not
    // as a 32-bit product.
    return TImagePixels{size, size, std::vector<uint32_t>(static_cast<size_t>(size) * size, pixel)};
}

// Both tables run from small to large. They differ in their smallest and largest entries, so the
// same asked width can snap differently, such as 20 to 24 here and to 16 for the devices.
constexpr std::array<int32_t, 4> kToolbarSizes = {24, 32, 48, 64};
constexpr std::array<int32_t, 3> kDeviceSizes = {16, 32, 48};

TEST(ImageListTest, SnapWidthPicksTheShippedSizes) {
    struct Case {
        int32_t asked, toolbar, devices;
    };
    // The pairs 31/32, 47/48, 63/64 and 127/128 sit on either side of a step. Below the smallest
    // size the smallest is used; otherwise the largest size not above the request wins, so 47
    // gives 32. From the limit passed as last argument the request is returned unchanged: 90 stays
    // 90 with limit 64 but becomes 64 with limit 128.
    const Case cases[] = {
        {8, 24, 16},   {20, 24, 16},  {31, 24, 16},  {32, 32, 32},  {40, 32, 32},  {47, 32, 32},
        {48, 48, 48},  {63, 48, 48},  {64, 64, 64},  {90, 64, 90},  {100, 64, 100}, {127, 64, 127},
        {128, 128, 128}, {200, 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(SnapWidth(c.asked, kToolbarSizes, 128), c.toolbar);
        EXPECT_EQ(SnapWidth(c.asked, kDeviceSizes, 64), c.devices);
    }
}

TEST(ImageListTest, WidthForPPIGoesThroughTheHook) {
    TImageList toolbar(24, 24);
    // An image width of 0 stands for the list's own width, here 24, and 96 pixels per inch leaves
    // it unscaled.
    EXPECT_EQ(toolbar.GetWidthForPPI(0, 96), 24);
    EXPECT_EQ(toolbar.GetWidthForPPI(0, 160), 40) << "24 at 160 pixels per inch, no hook";

    int calls = 0;
    toolbar.OnGetWidthForPPI = [&](TCustomImageList& sender, int32_t imageWidth, int32_t ppi, int32_t& result) {
        ++calls;
        EXPECT_EQ(&sender, &toolbar);
        EXPECT_EQ(imageWidth, 24);
        EXPECT_GT(ppi, 0);
        // The result arrives already scaled, 40 for 24 * 160 / 96, and the hook only has to adjust
        // it.
        result = SnapWidth(result, kToolbarSizes, 128);
    };
    // 24 px at these densities asks for 40, 63 and 100: the toolbar rule gives 32, 48, 64.
    EXPECT_EQ(toolbar.GetWidthForPPI(24, 160), 32);
    EXPECT_EQ(toolbar.GetWidthForPPI(24, 252), 48);
    EXPECT_EQ(toolbar.GetWidthForPPI(24, 400), 64);
    EXPECT_EQ(toolbar.GetWidthForPPI(24, 96), 24);
    // Four requests, four calls: the hook is asked even at 96, where scaling changes nothing.
    EXPECT_EQ(calls, 4);

    // A hook answer below 1 is ignored; a list that does not scale never asks it.
    toolbar.OnGetWidthForPPI = [](TCustomImageList&, int32_t, int32_t, int32_t& result) { result = 0; };
    // 48 is the plain 24 * 192 / 96, so the scaled width stands when the hook's answer is refused.
    EXPECT_EQ(toolbar.GetWidthForPPI(24, 192), 48);
    toolbar.Scaled = false;
    toolbar.OnGetWidthForPPI = [&](TCustomImageList&, int32_t, int32_t, int32_t&) { ADD_FAILURE() << "asked"; };
    EXPECT_EQ(toolbar.GetWidthForPPI(24, 400), 24);
}

TEST(ImageListTest, DrawEffectsChangePixelsAsDocumented) {
    // Opaque red, and green at half alpha (premultiplied: 128 of 128).
    const TImagePixels picture{2, 1, {PackPixel(255, 255, 0, 0), PackPixel(128, 0, 128, 0)}};

    EXPECT_EQ(ApplyDrawEffect(picture, TGraphicsDrawEffect::gdeNormal), picture);

    // Luma: 0.2125 * 255 = 54.19 -> 54; 0.7154 * 128 = 91.57 -> 92.
    const TImagePixels greyed = ApplyDrawEffect(picture, TGraphicsDrawEffect::gdeDisabled, TDisabledImageStyle::disGreyed);
    EXPECT_EQ(greyed.Pixels, (std::vector<uint32_t>{PackPixel(255, 54, 54, 54), PackPixel(128, 92, 92, 92)}));
    const TImagePixels faded = ApplyDrawEffect(picture, TGraphicsDrawEffect::gdeDisabled, TDisabledImageStyle::disGreyedFaded);
    // Fading halves all four channels of the greyed picture, rounding up: 255 gives 128, 54 gives
    // 27, 92 gives 46. Alpha has to shrink with the colours to keep the pixel premultiplied.
    EXPECT_EQ(faded.Pixels, (std::vector<uint32_t>{PackPixel(128, 27, 27, 27), PackPixel(64, 46, 46, 46)}));

    const TImagePixels shadowed = ApplyDrawEffect(picture, TGraphicsDrawEffect::gdeShadowed);
    // Shadowing halves the colours only and leaves alpha alone, so the picture gets darker but no
    // more transparent.
    EXPECT_EQ(shadowed.Pixels, (std::vector<uint32_t>{PackPixel(255, 128, 0, 0), PackPixel(128, 0, 64, 0)}));

    EXPECT_THROW(ApplyDrawEffect(picture, static_cast<TGraphicsDrawEffect>(2)), EWidgetError);

    // The list renders through the process-wide disabled style.
    TImageList list(2, 1);
    list.AddMultipleResolutions(std::span<const TImagePixels>(&picture, 1));
    // The comparisons below rely on this starting style. Stopping here leaves the process-wide
    // value untouched.
    ASSERT_EQ(GetDisabledImageStyle(), TDisabledImageStyle::disGreyedFaded);
    // Width 2 is the picture's own width, so no resampling blurs the comparison with the effect
    // applied directly.
    EXPECT_EQ(list.Render(0, 2, TGraphicsDrawEffect::gdeDisabled), faded);
    SetDisabledImageStyle(TDisabledImageStyle::disGreyed);
    EXPECT_EQ(list.Render(0, 2, TGraphicsDrawEffect::gdeDisabled), greyed);
    // Put back for later tests in the same process; a failed EXPECT above does not skip this line.
    SetDisabledImageStyle(TDisabledImageStyle::disGreyedFaded);
}

TEST(ImageListTest, ChangeLinksFireAndAreDropped) {
    // Held by pointer so that the test can end the list while a link is still registered.
    auto list = std::make_unique<TImageList>(16, 16);
    TChangeLink first, second;
    int firstCalls = 0, secondCalls = 0, listCalls = 0;
    first.OnChange = [&](TCustomImageList& sender) {
        EXPECT_EQ(&sender, list.get());
        ++firstCalls;
    };
    second.OnChange = [&](TCustomImageList&) { ++secondCalls; };
    list->OnChange = [&](TCustomImageList&) { ++listCalls; };
    list->RegisterChanges(first);
    list->RegisterChanges(second);
    list->RegisterChanges(first);  // a second registration is the same registration
    EXPECT_EQ(first.Sender(), list.get());

    const TImagePixels red = Solid(16, PackPixel(255, 255, 0, 0));
    list->AddMultipleResolutions(std::span<const TImagePixels>(&red, 1));
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(listCalls, 1);

    // One notice for a bracket, none for a bracket without changes.
    list->BeginUpdate();
    // Brackets nest: the inner EndUpdate sends nothing, and the outer one sends a single notice
    // for both the addition and the deletion.
    list->BeginUpdate();
    list->AddMultipleResolutions(std::span<const TImagePixels>(&red, 1));
    list->Delete(0);
    list->EndUpdate();
    EXPECT_EQ(firstCalls, 1);
    list->EndUpdate();
    EXPECT_EQ(firstCalls, 2);
    list->BeginUpdate();
    list->EndUpdate();
    EXPECT_EQ(firstCalls, 2);

    // Unregistered: no more notices; a handler may drop its own link while notified.
    list->UnRegisterChanges(second);
    EXPECT_EQ(second.Sender(), nullptr);
    first.OnChange = [&](TCustomImageList& sender) {
        ++firstCalls;
        // The list must cope with its set of links changing while it is sending notices.
        sender.UnRegisterChanges(first);
    };
    list->Clear();
    EXPECT_EQ(firstCalls, 3);
    EXPECT_EQ(secondCalls, 2) << "the bracket's notice, and nothing after unregistering";
    list->AddMultipleResolutions(std::span<const TImagePixels>(&red, 1));
    EXPECT_EQ(firstCalls, 3);

    // A link that dies first leaves the list; the list's end detaches and tells the rest.
    {
        TChangeLink shortLived;
        list->RegisterChanges(shortLived);
    }
    list->Clear();  // must not reach the dead link
    int destroyed = 0;
    TCustomImageList* told = nullptr;
    list->RegisterChanges(second);
    second.OnListDestroyed = [&](TCustomImageList& sender) {
        ++destroyed;
        told = &sender;
        // The link is already detached when its handler runs, so the handler must use the sender
        // argument and not Sender().
        EXPECT_EQ(second.Sender(), nullptr);
    };
    // Kept for its address only: after the reset list.get() is null, and this pointer must not be
    // followed.
    TCustomImageList* const dying = list.get();
    list.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(told, dying);
    EXPECT_EQ(second.Sender(), nullptr);
}

TEST(ImageListTest, IdentityIsNeverReused) {
    std::set<uint64_t> seen;
    uint64_t last = 0;
    for (int i = 0; i < 1000; ++i) {
        TImageList list;  // made and freed: the same address comes back, the identity does not
        EXPECT_TRUE(seen.insert(list.Identity()).second);
        // Starting from 0, this also proves that the first identity is not zero.
        EXPECT_GT(list.Identity(), last);
        last = list.Identity();
    }
    TImageList a, b;
    EXPECT_NE(a.Identity(), b.Identity());
    EXPECT_NE(a.Identity(), 0u);
}

TEST(ImageListTest, ResolutionsAndRawPixels) {
    TImageList list(16, 16);
    list.RegisterResolutions({16, 32});
    const uint32_t red = PackPixel(255, 255, 0, 0), blue = PackPixel(255, 0, 0, 255);
    // Red at 16 and blue at 32 make the source of each resampled picture visible.
    const std::vector<TImagePixels> pictures = {Solid(16, red), Solid(32, blue)};
    ASSERT_EQ(list.AddMultipleResolutions(pictures), 0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.RawImage(0, 16), pictures[0]);
    EXPECT_EQ(list.RawImage(0, 32), pictures[1]);

    // An unregistered width is resampled from the nearest larger picture and kept until a
    // change; a new registered width is filled for the images already there.
    const TImagePixels& at20 = list.RawImage(0, 20);
    EXPECT_EQ(at20.Width, 20);
    EXPECT_EQ(at20.Height, 20);
    EXPECT_EQ(at20.At(10, 10), blue);
    // Equal addresses show that the kept picture is returned, not a fresh one with the same
    // pixels.
    EXPECT_EQ(&list.RawImage(0, 20), &at20);
    EXPECT_EQ(list.RawImage(0, 8).At(0, 0), red) << "smaller than all: from the 16 px picture";
    EXPECT_EQ(list.RawImage(0, 64).At(63, 63), blue) << "larger than all: from the largest";
    list.RegisterResolutions({24});
    // The widths come back sorted, and 8, 20 and 64 are absent: asking for a width does not
    // register it.
    EXPECT_EQ(list.ResolutionWidths(), (std::vector<int32_t>{16, 24, 32}));
    EXPECT_EQ(list.RawImage(0, 24).At(0, 0), blue);

    // An image added with a width of its own registers it; the others get a picture there.
    const TImagePixels green48 = Solid(48, PackPixel(255, 0, 255, 0));
    EXPECT_EQ(list.AddMultipleResolutions(std::span<const TImagePixels>(&green48, 1)), 1);
    EXPECT_TRUE(list.HasResolution(48));
    EXPECT_EQ(list.RawImage(0, 48).At(0, 0), blue);
    EXPECT_EQ(list.RawImage(1, 16).At(0, 0), PackPixel(255, 0, 255, 0));

    // Replacing changes the raw pixels.
    const TImagePixels before = list.RawImage(0, 16);
    const TImagePixels grey16 = Solid(16, PackPixel(255, 90, 90, 90));
    list.Replace(0, std::span<const TImagePixels>(&grey16, 1));
    EXPECT_NE(list.RawImage(0, 16).Bytes().size(), 0u);
    // This form of std::equal reads as many bytes from the second range as the first one has,
    // which fits since both pictures are 16 by 16.
    EXPECT_FALSE(std::equal(before.Bytes().begin(), before.Bytes().end(), list.RawImage(0, 16).Bytes().begin()));

    // Refused requests.
    EXPECT_THROW(list.RawImage(2, 16), EWidgetError);
    EXPECT_THROW(list.RawImage(-1, 16), EWidgetError);
    EXPECT_THROW(list.RawImage(0, 0), EWidgetError);
    const std::vector<TImagePixels> twice = {Solid(16, red), Solid(16, blue)};
    EXPECT_THROW(list.AddMultipleResolutions(twice), EWidgetError);
    EXPECT_THROW(list.AddMultipleResolutions({}), EWidgetError);
    // The refused additions left no partial image behind.
    EXPECT_EQ(list.Count(), 2);
}

TEST(ImageListTest, ResamplingAveragesAndRepeats) {
    const TImagePixels square{2, 2, {PackPixel(255, 255, 0, 0), PackPixel(255, 255, 0, 0), PackPixel(0, 0, 0, 0), PackPixel(0, 0, 0, 0)}};
    const TImagePixels one = ScalePixels(square, 1, 1);
    // Each channel is averaged over the four pixels: (255 + 255 + 0 + 0) / 4 = 127.5, rounded to
    // 128, for alpha and red alike.
    EXPECT_EQ(one.Pixels, (std::vector<uint32_t>{PackPixel(128, 128, 0, 0)})) << "half covered: half alpha, still premultiplied";
    const TImagePixels big = ScalePixels(one, 3, 2);
    EXPECT_EQ(big.Pixels, std::vector<uint32_t>(6, PackPixel(128, 128, 0, 0)));
    EXPECT_THROW(ScalePixels(square, 0, 1), EWidgetError);
}

TEST(ImageListTest, PicturesLoadFromResourcesByPrefix) {
    TImageList list(16, 16);
    list.RegisterResolutions({16, 20, 24, 28, 32});
    EXPECT_EQ(list.AddFromResources("CHECK_ON_"), 0);
    for (int32_t w : {16, 20, 24, 28, 32}) {
        EXPECT_EQ(list.RawImage(0, w).Width, w);
        EXPECT_EQ(list.RawImage(0, w).Height, w);
    }
    EXPECT_THROW(list.AddFromResources("NO_SUCH_PICTURE_"), quenvail::rtl::EResNotFound);
    // The failed load must not add an image.
    EXPECT_EQ(list.Count(), 1);
    const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_THROW(DecodePng(junk), EWidgetError);
}

}  // namespace
