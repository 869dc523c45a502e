#pragma once
// What the program knows about the kind of a device, and where that answer came from. The
// reply reader of the identification service fills it, the batch thread hands it to the
// waiting caller, the identification client caches it, the probe worker returns it and
// the device list stores and shows it.
//
// A plain value: copies own their texts. Every producer starts from an empty record and
// fills only what its source holds; a record whose Source is not idsNone but whose texts
// are all empty is still an answer (the service knew the device but gave no details).

#include <cstdint>
#include <string>

namespace quenvail::core {

// Where an identification came from; the numbers are stored, keep them.
enum class TDeviceIdSource : uint8_t {
    idsNone = 0,      // no answer
    idsOnline = 1,    // the service answered in this run
    idsDatabase = 2,  // the cache database
    idsMemory = 3,    // the memory cache
};

struct TDeviceId {
    // The texts hold UTF-8.
    std::string DeviceType;  // device-type code, translated by the name tables ("ROUTER")
    std::string Brand;       // brand or maker
    std::string Model;
    std::string OsName;      // operating system
    std::string TypeName;    // the service's own name for the type
    TDeviceIdSource Source = TDeviceIdSource::idsNone;

    // Makes the record empty: all texts empty, Source idsNone.
    void Clear() { *this = TDeviceId(); }
    // All texts empty and Source idsNone.
    bool IsEmpty() const { return *this == TDeviceId(); }

    bool operator==(const TDeviceId&) const = default;
};

}  // namespace quenvail::core
