#pragma once
// Device category icons: the nine categories an identified device is shown under, the
// pictures of each at five sizes (embedded resources "<CATEGORY>_<size>", square PNGs) and
// the cache that maps each device-type code to its category.
//
// A category index is also the image index of the icon list and the icon index stored in
// the catalog; the category names are the device-class codes of the class name tables.
//
// The cache is filled once at start-up (InitializeOrbiqueImages) and only read afterwards.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quenvail::core {

inline constexpr std::array<std::string_view, 9> CategoryNames = {
    "NETWORKING_INFRASTRUCTURE", "SERVERS_STORAGE",    "PERSONAL_COMPUTING",
    "MOBILE_WEARABLES",          "HOME_ENTERTAINMENT", "SMART_HOME_IOT",
    "SECURITY_MONITORING",       "SPECIALIZED_DIY",    "UNKNOWN_DEVICE",
};

// The category of anything the cache does not know.
inline constexpr int32_t UnknownCategoryIndex = 8;

// The icon sizes in pixels, each picture as wide as it is high.
inline constexpr std::array<int32_t, 5> CategoryIconSizes = {16, 20, 24, 28, 32};

// The resource name of a category's picture at one size: index 2 and size 24 give
// "PERSONAL_COMPUTING_24". Index 0 to 8 only; anything else raises ERangeError.
std::string GetCategoryImageName(int32_t index, int32_t size);
// The same picture for the dark look (light ink on a dark background): "PERSONAL_COMPUTING_DARK_24".
std::string GetCategoryImageName(int32_t index, int32_t size, bool dark);

// Device-type code (exact, case-sensitive) to category index.
class TOrbiqueImageIndexCache {
public:
    // Adds the 107 built-in device-type codes, each to its category 0 to 7.
    void Populate();

    // Adds one code; a code already present raises EArgumentException "Duplicates not allowed".
    void Add(std::string_view code, int32_t index);
    bool TryGetValue(std::string_view code, int32_t& index) const;
    size_t Count() const { return indexes_.size(); }

    // The code's category, or UnknownCategoryIndex for a code not in the cache (the empty
    // code included).
    int32_t GetImageIndex(std::string_view code) const;
    // CategoryNames at 0 to 8; "UNKNOWN_DEVICE" for any other value.
    static std::string_view GetCategoryName(int32_t index);

private:
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, int32_t, TextHash, std::equal_to<>> indexes_;
};

// The one cache of the program: null before InitializeOrbiqueImages and after
// FinalizeOrbiqueImages.
extern TOrbiqueImageIndexCache* OrbiqueImageIndexCache;

// Start-up step (after the device-type name tables): creates and fills the cache. A second
// call keeps the existing cache.
void InitializeOrbiqueImages();
// Shut-down step: frees the cache and sets the global to null.
void FinalizeOrbiqueImages();

}  // namespace quenvail::core
