#include "core/identify/Orbique.Core.h"

#include <array>
#include <utility>

#include "core/catalog/Core.DatabaseFile.h"
#include "core/json/XmlJson.Common.h"
#include "core/json/XmlJson.Json.h"

namespace quenvail::core {

std::unique_ptr<TOrbique> OrbiqueInstance;

namespace {

constexpr const char* kCreateMapping =
    "CREATE TABLE IF NOT EXISTS MAPPING (MAC CHAR(12) NOT NULL PRIMARY KEY, RESULT TEXT NOT NULL, "
    "CREATED TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP)";
// CREATED is SQLite's CURRENT_TIMESTAMP text (UTC), so the month is compared as text in UTC.
constexpr const char* kSelectMapping =
    "SELECT * FROM MAPPING WHERE MAC = :MAC AND CREATED >= datetime('now', '-1 month')";
// A replaced row takes the column default again: every store renews CREATED.
constexpr const char* kStoreMapping = "INSERT OR REPLACE INTO MAPPING (MAC, RESULT) VALUES (:MAC, :RESULT)";

constexpr std::array<const char*, 4> kCachePragmas = {
    "PRAGMA temp_store = 2",
    "PRAGMA foreign_keys = ON",
    "PRAGMA synchronous = NORMAL",
    "PRAGMA journal_mode = DELETE",
};

// The JSON member names of the five texts, in the order they are written.
struct TIdMember {
    const char16_t* Name;
    std::string TDeviceId::*Field;
};
constexpr std::array<TIdMember, 5> kIdMembers = {{
    {u"type", &TDeviceId::DeviceType},
    {u"brand", &TDeviceId::Brand},
    {u"model", &TDeviceId::Model},
    {u"os-name", &TDeviceId::OsName},
    {u"type-name", &TDeviceId::TypeName},
}};

// A file name made private to the user before SQLite opens it (SQLite would create it with
// the umask's mode); the in-memory database has no file.
std::string PrivateCacheFileName(std::string fileName) {
    if (!fileName.empty() && fileName != ":memory:") PreparePrivateFile(fileName);
    return fileName;
}

class TDbLockScope {
public:
    explicit TDbLockScope(TSQLiteDBEx& db) : db_(db) { db_.Lock(); }
    ~TDbLockScope() { db_.Unlock(); }
    TDbLockScope(const TDbLockScope&) = delete;
    TDbLockScope& operator=(const TDbLockScope&) = delete;

private:
    TSQLiteDBEx& db_;
};

std::string CompactUtf8(const TJsonNode& node) { return UnicodeToUtf8(node.ToText(false, u"", u"")); }

std::unique_ptr<TNetDb> OpenCache(const std::string& fileName, bool& inMemory) {
    try {
        inMemory = false;
        return std::make_unique<TNetDb>(fileName);
    } catch (...) {
        // Unusable file or schema: the answers are kept for this run only.
    }
    inMemory = true;
    return std::make_unique<TNetDb>(":memory:");
}

}  // namespace

// ---- The cache database ----

TNetDb::TNetDb(std::string fileName) : TSQLiteDBEx(PrivateCacheFileName(std::move(fileName))) { InitSchema(); }

TNetDb::~TNetDb() = default;

void TNetDb::InitSchema() {
    TDbLockScope lock(*this);
    for (const char* pragma : kCachePragmas) Exec(pragma);
    BeginTransaction();
    try {
        Exec(kCreateMapping);
        Commit();
    } catch (...) {
        try {
            Rollback();
        } catch (...) {
            // The failure of the statement is the one worth reporting.
        }
        throw;
    }
}

// ---- The client ----

TOrbique::TOrbique(const std::string& cacheFileName, TBatcherSettings settings) {
    // In the body: the flag's own initializer runs after the members declared before it.
    CacheDb = OpenCache(cacheFileName, cacheInMemory_);
    Batcher = std::make_unique<TBatcherThread>(std::move(settings));
}

TOrbique::~TOrbique() {
    // The thread first: it releases every worker still waiting for the service, and none of
    // them touches the cache afterwards.
    Batcher.reset();
    CacheDb.reset();
    MemCache.clear();
}

bool TOrbique::Configured() const { return Batcher && Batcher->Configured(); }

bool TOrbique::Identify(const net::THWAddr& mac, const net::TIPAddr& addr, const std::string& hostName,
                        TDeviceId& id) {
    id.Clear();
    if (net::HWAddrToInt64(mac) == 0) return false;
    if (LookupCache(mac, id)) return true;
    // A device without an address is never sent to the service.
    if (net::IsUnspecifiedAddr(addr) || !Configured()) return false;
    bool answered = false;
    try {
        answered = Batcher->Enqueue(mac, addr, hostName, id);
        if (answered) StoreResult(mac, id);
    } catch (...) {
        // A failed request leaves the device unidentified; a failed store keeps the answer.
        if (!answered) id.Clear();
    }
    return answered;
}

bool TOrbique::LookupCache(const net::THWAddr& mac, TDeviceId& id) {
    id.Clear();
    if (net::HWAddrToInt64(mac) == 0) return false;
    TDbLockScope lock(*CacheDb);
    bool found = false;
    try {
        if (const auto cached = MemCache.find(mac); cached != MemCache.end()) {
            TJsonDocument document;
            document.ParseUTF8(cached->second);
            JsonToDeviceId(*document.Root, id, TDeviceIdSource::idsMemory);
            return true;
        }
        TSQLiteStatement statement(*CacheDb, kSelectMapping);
        CacheDb->BindText("MAC", net::HWAddrToHex(mac));
        if (CacheDb->Step()) {
            TJsonDocument document;
            document.ParseUTF8(CacheDb->FieldAsString("RESULT"));
            JsonToDeviceId(*document.Root, id, TDeviceIdSource::idsDatabase);
            found = true;
            MemCache[mac] = CompactUtf8(*document.Root);
        }
    } catch (...) {
        // A stored text that does not read is a miss: the device is asked for again and
        // the next answer replaces the row.
        if (!found) id.Clear();
    }
    return found;
}

void TOrbique::StoreResult(const net::THWAddr& mac, const TDeviceId& id) {
    const std::string result = CompactUtf8(*DeviceIdToJson(id));
    TDbLockScope lock(*CacheDb);
    TSQLiteStatement statement(*CacheDb, kStoreMapping);
    CacheDb->BindText("MAC", net::HWAddrToHex(mac));
    CacheDb->BindText("RESULT", result);
    CacheDb->Execute();
}

void TOrbique::JsonToDeviceId(const TJsonNode& node, TDeviceId& id, TDeviceIdSource source) {
    id.Clear();
    for (const TIdMember& member : kIdMembers) {
        TJsonNode* value = nullptr;
        if (node.TryFind(member.Name, value)) id.*member.Field = UnicodeToUtf8(value->GetString());
    }
    id.Source = source;
}

std::unique_ptr<TJsonNode> TOrbique::DeviceIdToJson(const TDeviceId& id) {
    auto object = TJsonNode::Create(TJsonNodeKind::jkObject);
    for (const TIdMember& member : kIdMembers) {
        const std::string& text = id.*member.Field;
        if (!text.empty()) object->AddMemberString(member.Name, Utf8ToUnicode(text, false));
    }
    return object;
}

TIdentifyFunction OrbiqueIdentifier() {
    return [](const net::THWAddr& mac, const net::TIPAddr& target, const std::string& hostName, TDeviceId& id) {
        TOrbique* client = OrbiqueInstance.get();
        if (client == nullptr) {
            id.Clear();
            return false;
        }
        return client->Identify(mac, target, hostName, id);
    };
}

}  // namespace quenvail::core
