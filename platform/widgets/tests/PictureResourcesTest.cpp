// Every picture resource the program looks up exists under its exact name; the SVG ones
// render with rsvg-convert; the PNG ones decode at every size to the same premultiplied
// pixels as python3-pil's reading of the same bytes, premultiplied in Python with the
// decoder's rounding, (c * a + 127) // 255.

#include "platform/rtl/Rtl.Resources.h"
#include "platform/widgets/Widgets.Pixels.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace quenvail;
using namespace quenvail::widgets;

namespace {

// The form decides which checks a picture gets: SvgInTextColour must mention currentColor,
// SvgMessageBox must have the 512 by 512 view box, and Png must start with the PNG signature. The
// three SVG forms are otherwise treated alike, with one resource name each.
enum class TForm { Svg, SvgInTextColour, SvgMessageBox, Png };

// One entry can stand for several resources; ResourceNames spells them out. The usedBy text is
// only shown in the trace of a failure.
struct TPicture {
    std::string name;  // the resource name, or the prefix a size is appended to
    const char* usedBy;
    TForm form;
    std::vector<int> sizes;  // PNG only; a name without trailing "_" has exactly one
};

// Also the sizes of the device-type category pictures, so a change here alters what is expected of
// both families.
const std::vector<int> kCheckSizes = {16, 20, 24, 28, 32};
// Every fourth size from 16 to 64, which makes 13 resources from one entry.
const std::vector<int> kTraySizes = {16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64};
const std::vector<int> kToolbarPictureSizes = {24, 32, 48, 64};
const std::vector<int> kDeviceListSizes = {16, 32, 48};

// The list the other tests work from. A resource added to the picture table has to be added here
// too, or the check for unlisted names fails; a name added only here fails the lookup test.
std::vector<TPicture> ExpectedPictures() {
    std::vector<TPicture> p = {
        {"STATUS_KNOWN_SVG", "status line part and device card chip: known devices", TForm::SvgInTextColour, {}},
        {"STATUS_UNKNOWN_SVG", "status line part and device card chip: unknown devices", TForm::SvgInTextColour, {}},
        {"STATUS_CLOCK_SVG", "status line part: next scan; about box: last scan", TForm::SvgInTextColour, {}},
        {"STATUS_ADAPTER_SVG", "status line part: adapter available", TForm::SvgInTextColour, {}},
        {"STATUS_NO_ADAPTER_SVG", "status line part: no adapter", TForm::SvgInTextColour, {}},
        {"STATUS_STOP_SVG", "status line chip: stopping", TForm::SvgInTextColour, {}},
        {"STATUS_SCAN_SVG", "status line chip: scanning", TForm::SvgInTextColour, {}},
        {"ICON_COLOR_SVG", "about box head and message box title picture", TForm::Svg, {}},
        {"STATS_DEVICES_SVG", "about box statistics: devices tracked", TForm::SvgInTextColour, {}},
        {"STATS_WATCHED_SVG", "about box statistics: days watched", TForm::SvgInTextColour, {}},
        {"PAGE_GENERAL_SVG", "settings dialog navigation and header", TForm::SvgInTextColour, {}},
        {"PAGE_SCANNING_SVG", "settings dialog navigation and header", TForm::SvgInTextColour, {}},
        {"PAGE_NOTIFY_SVG", "settings dialog navigation and header", TForm::SvgInTextColour, {}},
        {"PAGE_EMAIL_SVG", "settings dialog navigation and header", TForm::SvgInTextColour, {}},
        {"PAGE_WHITELIST_SVG", "settings dialog navigation and header", TForm::SvgInTextColour, {}},
        {"COPY_SVG", "device card copy links", TForm::SvgInTextColour, {}},
        {"MAINICON", "window icon of every form", TForm::Png, {64}},
        {"MAIN_TRAY_ICON_WINDOWS_", "notification-area icon by small-icon size", TForm::Png, kTraySizes},
        {"CHECK_ON_", "dark mode check boxes, checked", TForm::Png, kCheckSizes},
        {"CHECK_OFF_", "dark mode check boxes, unchecked", TForm::Png, kCheckSizes},
        {"RADIO_ON_", "dark mode radio buttons, checked", TForm::Png, kCheckSizes},
        {"RADIO_OFF_", "dark mode radio buttons, unchecked", TForm::Png, kCheckSizes},
    };
    // Nine names, DEVICE_CLASS_0_SVG to DEVICE_CLASS_8_SVG.
    for (int i = 0; i <= 8; ++i)
        p.push_back({"DEVICE_CLASS_" + std::to_string(i) + "_SVG", "device card head: device class picture", TForm::Svg, {}});
    for (const char* kind : {"INFORMATION", "WARNING", "ERROR", "QUESTION", "SUCCESS", "SECURITY", "PASSWORD", "DELETE",
                             "UPDATE", "STOP", "TIP", "NOTIFICATION", "SAVE", "SETTINGS", "ADD"})
        p.push_back({std::string("MSGBOX_") + kind + "_SVG", "message box picture of its kind", TForm::SvgMessageBox, {}});
    // The main window's two image lists, in image index order.
    for (const char* tool : {"SCAN", "HELP", "SETTINGS", "PROPERTIES", "STOP", "CATALOG"})
        p.push_back({std::string("TOOLBAR_") + tool + "_", "main window toolbar image list", TForm::Png, kToolbarPictureSizes});
    for (const char* item : {"HOST", "UNKNOWN", "KNOWN", "WEB"})
        p.push_back({std::string("DEVLIST_") + item + "_", "main window device list image list", TForm::Png, kDeviceListSizes});
    // The category pictures of the device-type image list.
    for (const char* category : {"NETWORKING_INFRASTRUCTURE", "SERVERS_STORAGE", "PERSONAL_COMPUTING", "MOBILE_WEARABLES",
                                 "HOME_ENTERTAINMENT", "SMART_HOME_IOT", "SECURITY_MONITORING", "SPECIALIZED_DIY", "UNKNOWN_DEVICE"})
        p.push_back({std::string(category) + "_", "device-type image list and class picker", TForm::Png, kCheckSizes});
    return p;
}

// The resource names of one entry with the size each PNG must have (0 for SVG).
std::map<std::string, int> ResourceNames(const TPicture& p) {
    std::map<std::string, int> names;
    if (p.form != TForm::Png) {
        names[p.name] = 0;
    } else if (p.name.ends_with("_")) {
        // "CHECK_ON_" with its five sizes gives CHECK_ON_16, CHECK_ON_20, CHECK_ON_24, CHECK_ON_28
        // and CHECK_ON_32, each mapped to its own size.
        for (int size : p.sizes) names[p.name + std::to_string(size)] = size;
    } else {
        // A PNG name without the trailing underscore is used as it stands, so MAINICON maps to 64.
        // With an empty size list at() throws instead of reading past the end.
        names[p.name] = p.sizes.at(0);
    }
    return names;
}

std::string Text(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Returns nothing because ASSERT_TRUE can only be used in a void function. A failure leaves this
// function but not its caller, which goes on with the next picture.
void WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened gives an empty vector, not an error; the checks on the decoded or
// compared pixels then have to catch it.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads every <name>.png of the folder with PIL and writes <name>.argb: alpha, red, green,
// blue per pixel, premultiplied with the decoder's rounding; prints "name width height".
// Before that it adds PNGs of other colour types, so that the decoder meets them too.
constexpr const char* kPilReader = R"PY(
import os, sys
from PIL import Image
folder = sys.argv[1]
gradient = [(x * 17 % 256, x * 5 % 256, 255 - x * 9 % 256, x * 23 % 256) for x in range(64)]
rgba = Image.new("RGBA", (8, 8)); rgba.putdata(gradient)
rgba.convert("RGB").save(os.path.join(folder, "FORMAT_RGB.png"))
rgba.convert("LA").save(os.path.join(folder, "FORMAT_GREY_ALPHA.png"))
rgba.convert("L").save(os.path.join(folder, "FORMAT_GREY.png"))
pal = rgba.convert("RGB").convert("P", palette=Image.ADAPTIVE, colors=16)
pal.info["transparency"] = 3
pal.save(os.path.join(folder, "FORMAT_PALETTE_TRNS.png"), transparency=3)
for name in sorted(os.listdir(folder)):
    if not name.endswith(".png"):
        continue
    im = Image.open(os.path.join(folder, name)).convert("RGBA")
    out = bytearray()
    for r, g, b, a in im.getdata():
        out += bytes((a, (r * a + 127) // 255, (g * a + 127) // 255, (b * a + 127) // 255))
    with open(os.path.join(folder, name[:-4] + ".argb"), "wb") as f:
        f.write(out)
    print(name[:-4], im.width, im.height)
)PY";

TEST(PictureResourcesTest, EveryPictureNameResolves) {
    // Kept across all entries, so a name produced by two different entries is noticed as well as
    // one listed twice.
    std::set<std::string> seen;
    for (const TPicture& p : ExpectedPictures()) {
        for (const auto& [name, size] : ResourceNames(p)) {
            SCOPED_TRACE(name + " (" + p.usedBy + ")");
            EXPECT_TRUE(seen.insert(name).second) << "listed twice";
            std::span<const uint8_t> bytes;
            // Stops the whole test at the first missing name, since the checks below need the
            // bytes.
            ASSERT_TRUE(rtl::TryFindResource(name, bytes));
            ASSERT_FALSE(bytes.empty());
            if (p.form == TForm::Png) {
                const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
                // The size must be checked first: std::equal is given no end for the resource and
                // would read beyond a shorter one.
                ASSERT_GE(bytes.size(), sizeof signature);
                EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), bytes.begin()));
                continue;
            }
            const std::string svg = Text(bytes);
            // The text has to begin with the element itself, so even an XML declaration in front
            // of it fails.
            EXPECT_TRUE(svg.starts_with("<svg")) << "the resource is the SVG text itself";
            if (p.form == TForm::SvgInTextColour) {
                EXPECT_NE(svg.find("currentColor"), std::string::npos) << "follows the text colour";
            }
            if (p.form == TForm::SvgMessageBox) {
                EXPECT_NE(svg.find("viewBox=\"0 0 512 512\""), std::string::npos);
            }
        }
    }
}

// Covers one direction only, from the table to the list. That every listed name exists is what
// EveryPictureNameResolves checks.
TEST(PictureResourcesTest, TheTableOfPicturesHasNothingUnlisted) {
    // resources/pictures/pictures.txt makes the resources; each must be one the program uses.
    std::set<std::string> expected;
    for (const TPicture& p : ExpectedPictures())
        for (const auto& [name, size] : ResourceNames(p)) expected.insert(name);
    std::ifstream table(std::string(QUENVAIL_SOURCE_DIR) + "/resources/pictures/pictures.txt");
    ASSERT_TRUE(table.good());
    std::string line;
    int made = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string name, file, form;
        // Blank lines yield no name and are skipped along with the comment lines.
        if (!(fields >> name) || name.starts_with("#")) continue;
        fields >> file >> form;
        std::vector<int> sizes;
        // Reads sizes until the line ends or a field is not a number. A line with a name ending in
        // an underscore, a file, "png" and then 16 20 therefore stands for two resources.
        for (int size; fields >> size;) sizes.push_back(size);
        // Every form other than "png" counts as a plain SVG here, which is enough because
        // ResourceNames only tells PNG from the rest.
        const TPicture p{name, "", form == "png" ? TForm::Png : TForm::Svg, sizes};
        for (const auto& [resource, size] : ResourceNames(p)) {
            EXPECT_TRUE(expected.contains(resource)) << resource << " is made but not listed here";
            ++made;
        }
    }
    // Guards against a table that was read as empty or nearly so, where the loop would have
    // checked nothing. The list in this file comes to 155 names, 40 SVG and 115 PNG.
    EXPECT_GT(made, 100);
}

// Works in three steps: write all SVG files, convert them on four threads, then decode and check
// the results on the test's own thread. The expectations stay out of the workers, so each failure
// is reported under its picture's name.
TEST(PictureResourcesTest, SvgPicturesRenderWithRsvgConvert) {
    testsupport::TempFolder folder("qv-pictures");
    std::vector<std::string> names;
    for (const TPicture& p : ExpectedPictures()) {
        if (p.form == TForm::Png) continue;
        names.push_back(p.name);
        WriteFile(folder / (p.name + ".svg"), rtl::FindResource(p.name));
    }
    // Starting rsvg-convert dominates: a few run side by side.
    std::vector<testsupport::ExecResult> results(names.size());
    // Hands every index to exactly one worker. With 40 names the workers take 0 to 39 between
    // them, and each leaves on the first index past the end. The results vector already has its
    // full size, so each worker writes its own element without a lock.
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < names.size();) {
                results[i] = testsupport::RunProcess({"rsvg-convert", "--width=32", "--height=32", "--format=png",
                                                      "--output=" + folder / (names[i] + ".png"), folder / (names[i] + ".svg")},
                                                     std::chrono::seconds(30));
            }
        });
    }
    // The results may only be read once all workers have ended.
    for (auto& w : workers) w.join();
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(results[i].Ok()) << results[i].Describe();
        const TImagePixels pixels = DecodePng(ReadBytes(folder / (names[i] + ".png")));
        EXPECT_EQ(pixels.Width, 32);
        EXPECT_EQ(pixels.Height, 32);
        // Counts the pixels that are not fully transparent. A 32 by 32 picture has 1024 of them
        // and at least 33 must be drawn, so an empty rendering fails even though its size is
        // right.
        int drawn = 0;
        for (uint32_t px : pixels.Pixels) drawn += PixelAlpha(px) != 0;
        EXPECT_GT(drawn, 32) << "the picture draws something";
    }
}

TEST(PictureResourcesTest, PngPicturesDecodeToPilsPremultipliedPixels) {
    testsupport::TempFolder folder("qv-pictures");
    // Holds only the program's own resources. The script adds four more files to the folder, and a
    // name missing from this map is how the loop below recognises them.
    std::map<std::string, int> sizes;
    for (const TPicture& p : ExpectedPictures()) {
        if (p.form != TForm::Png) continue;
        for (const auto& [name, size] : ResourceNames(p)) {
            WriteFile(folder / (name + ".png"), rtl::FindResource(name));
            sizes[name] = size;
        }
    }
    // The pictures must all be written before this call, because the script reads whatever PNG
    // files it finds in the folder. With -c the folder arrives as sys.argv[1].
    const auto result = testsupport::RunProcess({testsupport::kPython3, "-c", kPilReader, folder.Path()}, std::chrono::seconds(60));
    ASSERT_TRUE(result.Ok()) << result.Describe();

    std::istringstream lines(result.out);
    std::string name;
    int width = 0, height = 0, compared = 0;
    // The script prints one line per picture, so this loop follows its output and not the resource
    // list; the count after the loop makes sure that none was left out.
    while (lines >> name >> width >> height) {
        SCOPED_TRACE(name);
        const TImagePixels ours = DecodePng(ReadBytes(folder / (name + ".png")));
        ASSERT_EQ(ours.Width, width);
        ASSERT_EQ(ours.Height, height);
        // Asking contains() first matters: indexing with an unknown name would insert it and raise
        // the total that the last check relies on.
        if (sizes.contains(name)) {
            EXPECT_EQ(width, sizes[name]) << "square at its size";
            EXPECT_EQ(height, sizes[name]);
        }
        const std::vector<uint8_t> theirs = ReadBytes(folder / (name + ".argb"));
        // Four bytes for each pixel, so a 16 by 16 picture needs 1024. The loop below indexes the
        // bytes without further checks and depends on this.
        ASSERT_EQ(theirs.size(), ours.Pixels.size() * 4);
        int different = 0;
        for (size_t i = 0; i < ours.Pixels.size(); ++i) {
            const uint32_t p = ours.Pixels[i];
            const uint8_t* q = &theirs[i * 4];
            // The script writes alpha, red, green and blue in that order. As an example of the
            // shared rounding, a channel of 200 at alpha 128 gives (25600 + 127) // 255 = 100 on
            // both sides.
            if (PixelAlpha(p) != q[0] || PixelRed(p) != q[1] || PixelGreen(p) != q[2] || PixelBlue(p) != q[3]) {
                // Only the first differing pixel is printed in full; the rest are just counted, so
                // a wholly wrong picture does not flood the log.
                if (different++ == 0)
                    ADD_FAILURE() << "pixel " << i << ": ours " << std::hex << p << ", PIL's " << int(q[0]) << " " << int(q[1]) << " "
                                  << int(q[2]) << " " << int(q[3]);
            }
        }
        EXPECT_EQ(different, 0);
        ++compared;
    }
    // The 115 PNG resources and the script's four files make 119 comparisons. Output that broke
    // off early would otherwise pass with fewer.
    EXPECT_EQ(compared, static_cast<int>(sizes.size()) + 4) << "every resource and the four other colour types";
}

}  // namespace
