// Device category icons: the code-to-category cache, the category names and the 45 embedded
// pictures, which an independent PNG reader (python3-PIL) must decode at their sizes.

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/i18n/Orbique.Lang.h"
#include "core/identify/Orbique.Images.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Resources.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

using namespace quenvail::core;
using quenvail::testsupport::TempFolder;

namespace {

TEST(OrbiqueImageIndexCache, MapsCodesToCategories) {
    TOrbiqueImageIndexCache cache;
    cache.Populate();
    EXPECT_EQ(cache.Count(), 107u);

    // The first and last code of every category, so a code slipping over a boundary shows.
    const std::map<std::string, int32_t> cases = {
        {"ROUTER", 0}, {"BATTERY", 0},
        {"NAS_STORAGE", 1}, {"DATABASE", 1},
        {"COMPUTER", 2}, {"CONFERENCING", 2},
        {"MOBILE", 3}, {"WEARABLE", 3},
        {"MEDIA_PLAYER", 4}, {"PROJECTOR", 4},
        {"SMART_HOME", 5}, {"SMART_PLUG", 5}, {"CLOCK", 5},
        {"SURVEILLANCE_CAMERA", 6}, {"NETWORK_MONITOR", 6}, {"MONITORING_HUB", 6},
        {"GENERIC", 7}, {"COMMUNICATION", 7},
        // Exact, case-sensitive codes; the category names themselves are not codes.
        {"router", 8}, {"Router", 8}, {"", 8}, {"ROUTER ", 8},
        {"UNKNOWN_DEVICE", 8}, {"NETWORKING_INFRASTRUCTURE", 8},
    };
    for (const auto& [code, index] : cases) EXPECT_EQ(cache.GetImageIndex(code), index) << '"' << code << '"';
}

// The cache and the device-type name tables hold the same codes: every named type has an
// icon of its own category, never the fallback.
TEST(OrbiqueImageIndexCache, HoldsEveryCodeOfTheNameTables) {
    TOrbiqueImageIndexCache cache;
    cache.Populate();
    const auto codes = TOrbiqueLang::Codes();
    EXPECT_EQ(cache.Count(), codes.size());
    for (std::string_view code : codes) {
        int32_t index = -1;
        ASSERT_TRUE(cache.TryGetValue(code, index)) << code;
        EXPECT_GE(index, 0) << code;
        EXPECT_LT(index, UnknownCategoryIndex) << code;
    }
}

TEST(OrbiqueImageIndexCache, RefusesDuplicates) {
    TOrbiqueImageIndexCache cache;
    cache.Populate();
    EXPECT_THROW(cache.Add("ROUTER", 3), quenvail::rtl::EArgumentException);
    EXPECT_EQ(cache.GetImageIndex("ROUTER"), 0);
    EXPECT_THROW(cache.Populate(), quenvail::rtl::EArgumentException);
}

TEST(OrbiqueImageIndexCache, CategoryNamesFallBackToUnknown) {
    const std::vector<std::string> names = {
        "NETWORKING_INFRASTRUCTURE", "SERVERS_STORAGE",    "PERSONAL_COMPUTING",
        "MOBILE_WEARABLES",          "HOME_ENTERTAINMENT", "SMART_HOME_IOT",
        "SECURITY_MONITORING",       "SPECIALIZED_DIY",    "UNKNOWN_DEVICE",
    };
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(TOrbiqueImageIndexCache::GetCategoryName(i), names[i]);
    for (int32_t outside : {9, 10, -1, INT_MIN, INT_MAX})
        EXPECT_EQ(TOrbiqueImageIndexCache::GetCategoryName(outside), "UNKNOWN_DEVICE") << outside;
}

// A category name is the device-class code the class name tables translate, in the same order.
TEST(OrbiqueImageIndexCache, CategoryNamesAreTheDeviceClassCodes) {
    const auto classCodes = TDeviceClassLang::Codes();
    ASSERT_EQ(classCodes.size(), CategoryNames.size());
    for (size_t i = 0; i < CategoryNames.size(); ++i) EXPECT_EQ(CategoryNames[i], classCodes[i]) << i;
}

TEST(OrbiqueImages, ImageNames) {
    EXPECT_EQ(GetCategoryImageName(2, 24), "PERSONAL_COMPUTING_24");
    EXPECT_EQ(GetCategoryImageName(0, 16), "NETWORKING_INFRASTRUCTURE_16");
    EXPECT_EQ(GetCategoryImageName(8, 32), "UNKNOWN_DEVICE_32");
    EXPECT_THROW(GetCategoryImageName(9, 16), quenvail::rtl::ERangeError);
    EXPECT_THROW(GetCategoryImageName(-1, 16), quenvail::rtl::ERangeError);
}

TEST(OrbiqueImages, StartUpAndShutDown) {
    ASSERT_EQ(OrbiqueImageIndexCache, nullptr);
    InitializeOrbiqueImages();
    ASSERT_NE(OrbiqueImageIndexCache, nullptr);
    TOrbiqueImageIndexCache* first = OrbiqueImageIndexCache;
    InitializeOrbiqueImages();
    EXPECT_EQ(OrbiqueImageIndexCache, first);
    EXPECT_EQ(OrbiqueImageIndexCache->GetImageIndex("THERMOSTAT"), 5);
    FinalizeOrbiqueImages();
    EXPECT_EQ(OrbiqueImageIndexCache, nullptr);
}

// Every picture is a PNG that another decoder reads as a square of its size, neither fully
// transparent nor fully opaque (a drawing on a clear ground), and no two categories share
// the same picture.
TEST(OrbiqueImages, EveryResourceIsASquarePngOfItsSize) {
    TempFolder folder("qv-icons");
    std::vector<std::string> argv = {quenvail::testsupport::kPython3, "-c",
                                     "import sys\n"
                                     "from PIL import Image\n"
                                     "for path in sys.argv[1:]:\n"
                                     "    im = Image.open(path)\n"
                                     "    fmt = im.format\n"
                                     "    im.load()\n"
                                     "    lo, hi = im.convert('RGBA').getchannel('A').getextrema()\n"
                                     "    print(path.rsplit('/', 1)[1], fmt, im.width, im.height, lo, hi)\n"};
    std::map<std::string, int32_t> expectedSize;
    std::set<std::string> distinctPictures;
    for (int32_t category = 0; category < 9; ++category) {
        for (int32_t size : CategoryIconSizes) {
            const std::string name = GetCategoryImageName(category, size);
            std::span<const uint8_t> bytes;
            ASSERT_TRUE(quenvail::rtl::TryFindResource(name, bytes)) << name;
            ASSERT_FALSE(bytes.empty()) << name;
            const std::string path = folder / (name + ".png");
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            argv.push_back(path);
            expectedSize[name + ".png"] = size;
            if (size == 32) distinctPictures.emplace(bytes.begin(), bytes.end());
        }
    }
    EXPECT_EQ(distinctPictures.size(), 9u);

    const auto result = quenvail::testsupport::RunProcess(argv);
    ASSERT_TRUE(result.Ok()) << result.Describe();
    std::istringstream lines(result.out);
    std::string file, format;
    int width = 0, height = 0, alphaMin = 0, alphaMax = 0;
    size_t seen = 0;
    while (lines >> file >> format >> width >> height >> alphaMin >> alphaMax) {
        ++seen;
        ASSERT_TRUE(expectedSize.count(file)) << file;
        const int32_t size = expectedSize[file];
        EXPECT_EQ(format, "PNG") << file;
        EXPECT_EQ(width, size) << file;
        EXPECT_EQ(height, size) << file;
        EXPECT_EQ(alphaMin, 0) << file;
        EXPECT_EQ(alphaMax, 255) << file;
    }
    EXPECT_EQ(seen, 45u);
}

}  // namespace
