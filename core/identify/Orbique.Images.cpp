/*
 * Sorts device-type codes into icon categories and builds the resource names of the category
 * pictures. A code list's position in kCategoryCodes is its category index; Populate walks that
 * table and hands each code to Add, which fills the hash map. InitializeOrbiqueImages has to run
 * before the global cache is used, and FinalizeOrbiqueImages frees it. Look-ups leave the map
 * unchanged, and GetImageIndex turns a code the map lacks into UnknownCategoryIndex.
 */
#include "core/identify/Orbique.Images.h"

#include "platform/rtl/Rtl.Exceptions.h"

#include <span>

namespace quenvail::core {
namespace {

// Every device-type code of the name tables, each in exactly one category, in the order
// they are added; none is in UNKNOWN_DEVICE, which is only the fallback.
constexpr std::string_view kNetworking[] = {"ROUTER",     "WIFI",     "WIFI_EXTENDER", "MODEM",    "SWITCH",
                                            "GATEWAY",    "FIREWALL", "VPN",           "POE_PLUG", "NETWORK_APPLIANCE",
                                            "SMALL_CELL", "CLOUD",    "BATTERY"};
constexpr std::string_view kServers[] = {"NAS_STORAGE",  "SERVER",     "VIRTUAL_MACHINE", "MAIL_SERVER", "FILE_SERVER",
                                         "PROXY_SERVER", "WEB_SERVER", "DOMAIN_SERVER",   "DATABASE"};
constexpr std::string_view kPersonal[] = {"COMPUTER", "LAPTOP", "DESKTOP",  "PRINTER", "SCANNER", "POS",
                                          "BARCODE",  "USB",    "TERMINAL", "PHONE",   "VOIP",    "CONFERENCING"};
constexpr std::string_view kMobile[] = {"MOBILE", "TABLET", "IPOD", "EREADER", "WATCH", "WEARABLE"};
constexpr std::string_view kEntertainment[] = {
    "MEDIA_PLAYER", "TELEVISION", "GAME_CONSOLE", "STREAMING_DONGLE", "LOUDSPEAKER", "SOUND_SYSTEM", "STB",
    "DISC_PLAYER",  "SATELLITE",  "MUSIC",        "REMOTE_CONTROL",   "RADIO",       "PROJECTOR"};
constexpr std::string_view kSmartHome[] = {
    "SMART_HOME",  "SMART_PLUG", "LIGHT",     "VOICE_CONTROL", "THERMOSTAT",    "POWER_SYSTEM",     "SOLAR_PANEL",
    "SMART_METER", "HEATING",    "APPLIANCE", "WASHER",        "FRIDGE",        "CLEANER",          "SLEEP",
    "FITNESS",     "GARAGE",     "POOL",      "SPRINKLER",     "CONTROL_PANEL", "SMART_CONTROLLER", "SCALE",
    "TOY",         "ROBOT",      "WEATHER",   "CLOCK"};
constexpr std::string_view kSecurity[] = {"SURVEILLANCE_CAMERA", "BELL",          "KEY_LOCK", "HEALTH_MONITOR",
                                          "BABY_MONITOR",        "PET_MONITOR",   "ALARM",    "MOTION_DETECTOR",
                                          "SECURITY_SYSTEM",     "SMOKE",         "HUMIDITY", "SENSOR",
                                          "NETWORK_MONITOR",     "MONITORING_HUB"};
constexpr std::string_view kSpecialized[] = {"GENERIC",    "CAR",       "PHOTO_CAMERA", "PHOTOS", "MICROPHONE",
                                             "INDUSTRIAL", "MEDICAL",   "AUTOMOTIVE",   "ENERGY", "RASPBERRY",
                                             "ARDUINO",    "PROCESSOR", "CIRCUIT_CARD", "RFID",   "COMMUNICATION"};

// The order must follow CategoryNames: kPersonal stands third, so "LAPTOP" gets index 2,
// PERSONAL_COMPUTING. Moving a list would give all its codes another category. Spans let lists of
// different lengths share one table.
constexpr std::span<const std::string_view> kCategoryCodes[] = {
    kNetworking, kServers, kPersonal, kMobile, kEntertainment, kSmartHome, kSecurity, kSpecialized,
};

}  // namespace

TOrbiqueImageIndexCache* OrbiqueImageIndexCache = nullptr;

std::string GetCategoryImageName(int32_t index, int32_t size) { return GetCategoryImageName(index, size, false); }

std::string GetCategoryImageName(int32_t index, int32_t size, bool dark) {
    // Raises where GetCategoryName would fall back to the unknown category. Index 8 passes and
    // gives "UNKNOWN_DEVICE_16" at size 16; the size is not compared with CategoryIconSizes.
    if (index < 0 || index >= static_cast<int32_t>(CategoryNames.size()))
        throw rtl::ERangeError("Category index " + std::to_string(index) + " out of range");
    return std::string(CategoryNames[index]) + (dark ? "_DARK_" : "_") + std::to_string(size);
}

// Fills a cache once: a second call on the same object would raise at its first code, "ROUTER".
void TOrbiqueImageIndexCache::Populate() {
    for (size_t index = 0; index < std::size(kCategoryCodes); ++index)
        for (std::string_view code : kCategoryCodes[index]) Add(code, static_cast<int32_t>(index));
}

void TOrbiqueImageIndexCache::Add(std::string_view code, int32_t index) {
    // When the code is already present, emplace leaves the stored category as it was, so the first
    // one stays even though the call raises.
    if (!indexes_.emplace(std::string(code), index).second) throw rtl::EArgumentException("Duplicates not allowed");
}

bool TOrbiqueImageIndexCache::TryGetValue(std::string_view code, int32_t& index) const {
    // The map's transparent hash and comparison let the view be looked up without building a
    // std::string. On a miss the caller's index is left untouched.
    auto found = indexes_.find(code);
    if (found == indexes_.end()) return false;
    index = found->second;
    return true;
}

int32_t TOrbiqueImageIndexCache::GetImageIndex(std::string_view code) const {
    int32_t index = UnknownCategoryIndex;
    return TryGetValue(code, index) ? index : UnknownCategoryIndex;
}

std::string_view TOrbiqueImageIndexCache::GetCategoryName(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(CategoryNames.size())) return CategoryNames[UnknownCategoryIndex];
    return CategoryNames[index];
}

void InitializeOrbiqueImages() {
    if (OrbiqueImageIndexCache != nullptr) return;
    // The cache is filled through a local pointer and published only when complete. If Populate
    // raises, the half-filled object is freed and the global stays null, so a later call can start
    // afresh.
    auto* cache = new TOrbiqueImageIndexCache();
    try {
        cache->Populate();
    } catch (...) {
        delete cache;
        throw;
    }
    OrbiqueImageIndexCache = cache;
}

void FinalizeOrbiqueImages() {
    delete OrbiqueImageIndexCache;
    // Back to null, so a repeated call deletes nothing and InitializeOrbiqueImages can build a new
    // cache.
    OrbiqueImageIndexCache = nullptr;
}

}  // namespace quenvail::core
