#include "platform/widgets/Widgets.Palette.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace quenvail::widgets {

namespace {

// A light desktop: white windows and menus, light grey faces, black text, a blue accent
// for selection and active captions.
constexpr TSysColorTable kLight = {
    RGBToColor(206, 206, 206),  //  0 scroll bar
    RGBToColor(58, 110, 165),   //  1 desktop background
    RGBToColor(53, 132, 228),   //  2 active caption
    RGBToColor(222, 221, 218),  //  3 inactive caption
    RGBToColor(255, 255, 255),  //  4 menu
    RGBToColor(255, 255, 255),  //  5 window
    RGBToColor(100, 100, 100),  //  6 window frame
    RGBToColor(0, 0, 0),        //  7 menu text
    RGBToColor(0, 0, 0),        //  8 window text
    RGBToColor(255, 255, 255),  //  9 caption text
    RGBToColor(180, 180, 180),  // 10 active border
    RGBToColor(244, 247, 252),  // 11 inactive border
    RGBToColor(171, 171, 171),  // 12 application workspace
    RGBToColor(53, 132, 228),   // 13 highlight
    RGBToColor(255, 255, 255),  // 14 highlight text
    RGBToColor(240, 240, 240),  // 15 button face
    RGBToColor(160, 160, 160),  // 16 button shadow
    RGBToColor(109, 109, 109),  // 17 grey text
    RGBToColor(0, 0, 0),        // 18 button text
    RGBToColor(60, 60, 60),     // 19 inactive caption text
    RGBToColor(255, 255, 255),  // 20 button highlight
    RGBToColor(105, 105, 105),  // 21 3-D dark shadow
    RGBToColor(227, 227, 227),  // 22 3-D light
    RGBToColor(0, 0, 0),        // 23 tooltip text
    RGBToColor(255, 255, 225),  // 24 tooltip background
    RGBToColor(0, 0, 0),        // 25 (none)
    RGBToColor(0, 102, 204),    // 26 hot-track
    RGBToColor(185, 209, 234),  // 27 gradient of the active caption
    RGBToColor(215, 228, 242),  // 28 gradient of the inactive caption
    RGBToColor(53, 132, 228),   // 29 menu highlight
    RGBToColor(240, 240, 240),  // 30 menu bar
    RGBToColor(240, 240, 240),  // 31 (beyond the named range)
};

// Dark greys for faces and windows, white text; tooltips stay light (dark text on white).
constexpr TSysColorTable kDark = {
    RGBToColor(53, 53, 53),     //  0 scroll bar
    RGBToColor(53, 53, 53),     //  1 desktop background
    RGBToColor(42, 130, 218),   //  2 active caption
    RGBToColor(53, 53, 53),     //  3 inactive caption
    RGBToColor(42, 42, 42),     //  4 menu
    RGBToColor(42, 42, 42),     //  5 window
    RGBToColor(20, 20, 20),     //  6 window frame
    RGBToColor(255, 255, 255),  //  7 menu text
    RGBToColor(255, 255, 255),  //  8 window text
    RGBToColor(255, 255, 255),  //  9 caption text
    RGBToColor(53, 53, 53),     // 10 active border
    RGBToColor(53, 53, 53),     // 11 inactive border
    RGBToColor(53, 53, 53),     // 12 application workspace
    RGBToColor(42, 130, 218),   // 13 highlight
    RGBToColor(255, 255, 255),  // 14 highlight text
    RGBToColor(53, 53, 53),     // 15 button face
    RGBToColor(35, 35, 35),     // 16 button shadow
    RGBToColor(160, 160, 160),  // 17 grey text
    RGBToColor(255, 255, 255),  // 18 button text
    RGBToColor(255, 255, 255),  // 19 inactive caption text
    RGBToColor(66, 66, 66),     // 20 button highlight
    RGBToColor(20, 20, 20),     // 21 3-D dark shadow
    RGBToColor(40, 40, 40),     // 22 3-D light
    RGBToColor(53, 53, 53),     // 23 tooltip text
    RGBToColor(255, 255, 255),  // 24 tooltip background
    RGBToColor(0, 0, 0),        // 25 (none)
    RGBToColor(66, 66, 66),     // 26 hot-track
    kLight[27],                 // 27 gradient of the active caption: the desktop's own
    kLight[28],                 // 28 gradient of the inactive caption: the desktop's own
    RGBToColor(42, 130, 218),   // 29 menu highlight
    RGBToColor(42, 42, 42),     // 30 menu bar
    RGBToColor(53, 53, 53),     // 31 (beyond the named range)
};

std::atomic<const TSysColorTable*> activeTable{&kLight};

}  // namespace

const TSysColorTable& LightSysColors() { return kLight; }
const TSysColorTable& DarkSysColors() { return kDark; }

namespace {

std::mutex listenersLock;
std::map<uint64_t, TPaletteListener> listeners;
uint64_t nextListener = 1;

}  // namespace

void SetDarkPalette(bool dark) {
    const TSysColorTable* previous = activeTable.exchange(dark ? &kDark : &kLight, std::memory_order_acq_rel);
    if (previous == (dark ? &kDark : &kLight)) return;
    std::vector<TPaletteListener> toRun;
    {
        std::lock_guard<std::mutex> lock(listenersLock);
        for (const auto& [token, listener] : listeners) toRun.push_back(listener);
    }
    for (const TPaletteListener& listener : toRun) listener();
}

uint64_t AddPaletteListener(TPaletteListener listener) {
    std::lock_guard<std::mutex> lock(listenersLock);
    listeners.emplace(nextListener, std::move(listener));
    return nextListener++;
}

void RemovePaletteListener(uint64_t token) {
    std::lock_guard<std::mutex> lock(listenersLock);
    listeners.erase(token);
}

bool IsDarkPalette() { return activeTable.load(std::memory_order_acquire) == &kDark; }

TColor ColorToRGB(TColor color) {
    if (color == clNone) return clWhite;
    if (color == clDefault) return clBlack;
    if (IsSysColor(color)) {
        const int index = SysColorIndex(color);
        if (index >= SysColorCount) return clBlack;
        return (*activeTable.load(std::memory_order_acquire))[static_cast<size_t>(index)];
    }
    return static_cast<TColor>(static_cast<uint32_t>(color) & 0xFFFFFFu);
}

}  // namespace quenvail::widgets
