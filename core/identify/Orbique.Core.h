#pragma once
// The identification client: tells what a device is (type, brand, model, system) from a
// memory cache, then a cache database of answers younger than one month, then the online
// service through the batch thread. Called by every probe worker from its own thread.
//
// The cache file sits beside the application database with the extension ".DBM"; when it
// cannot be used the cache lives in memory for the run.

#include <map>
#include <memory>
#include <string>

#include "core/db/General.SQLiteDB.h"
#include "core/identify/Orbique.Core.Batcher.h"
#include "core/identify/Orbique.Core.Format.h"
#include "core/probe/Core.ThreadPool.h"
#include "core/probe/Orbique.Core.DeviceId.h"
#include "net/addr/NetUtil.h"

namespace quenvail::core {

class TJsonNode;

// The cache database: one MAPPING table (MAC, RESULT as compact JSON, CREATED in UTC).
class TNetDb : public TSQLiteDBEx {
public:
    // Opens or creates the file (private to the user) and runs the schema step.
    explicit TNetDb(std::string fileName);
    ~TNetDb() override;

protected:
    void InitSchema() override;
};

class TOrbique {
public:
    // Opens the cache (in memory when the file cannot be used) and starts the batch thread.
    TOrbique(const std::string& cacheFileName, TBatcherSettings settings);
    // Stops the batch thread (releasing every waiting caller), then closes the cache.
    ~TOrbique();
    TOrbique(const TOrbique&) = delete;
    TOrbique& operator=(const TOrbique&) = delete;

    // True when id holds an answer from any source; blocks while the service is asked.
    bool Identify(const net::THWAddr& mac, const net::TIPAddr& addr, const std::string& hostName, TDeviceId& id);
    // Memory cache (Source idsMemory), then the database (idsDatabase).
    bool LookupCache(const net::THWAddr& mac, TDeviceId& id);
    void StoreResult(const net::THWAddr& mac, const TDeviceId& id);

    // The five members "type", "brand", "model", "os-name", "type-name" (the first of each
    // name); a member that is not a string raises EJsonError.
    static void JsonToDeviceId(const TJsonNode& node, TDeviceId& id, TDeviceIdSource source);
    // An object with one string member per non-empty text, in that order.
    static std::unique_ptr<TJsonNode> DeviceIdToJson(const TDeviceId& id);

    bool Configured() const;
    // The cache file could not be used: answers are kept for this run only.
    bool CacheInMemory() const { return cacheInMemory_; }

    std::unique_ptr<TNetDb> CacheDb;
    std::map<net::THWAddr, std::string> MemCache;  // under CacheDb's lock
    std::unique_ptr<TBatcherThread> Batcher;

private:
    bool cacheInMemory_ = false;
};

// The program's one client; none until the main window makes it.
extern std::unique_ptr<TOrbique> OrbiqueInstance;

// The probe workers' identification: OrbiqueInstance's Identify, false while there is none.
TIdentifyFunction OrbiqueIdentifier();

}  // namespace quenvail::core
