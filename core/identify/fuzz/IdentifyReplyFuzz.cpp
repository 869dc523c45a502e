// The identification reply comes from the network: whatever it holds, reading it against a
// small batch must end cleanly, answer only items whose MAC and address a record could
// name, leave every other item untouched, give well-formed UTF-8 texts, and read the same
// way twice.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/identify/Orbique.Core.Format.h"
#include "crypto/Wirelo.Crypto.Functions.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail;

namespace IdentifyReplyFuzz {

using quenvail::fuzzing::Require;

net::TIPAddr Scoped(const char* text, uint32_t scope) {
    net::TIPAddr addr = net::StrToIPAddr(text);
    addr.ScopeId = scope;
    return addr;
}

struct TFixedBatch {
    std::vector<std::unique_ptr<core::TBatchItem>> Items;
    core::TBatchItemList List;

    TFixedBatch() {
        Add("02:11:22:33:44:55", Scoped("192.168.1.10", 0));
        Add("02:11:22:33:44:55", Scoped("192.168.1.10", 0));
        Add("02:aa:bb:cc:dd:ee", Scoped("2001:db8::1", 0));
        Add("02:aa:bb:cc:dd:ee", Scoped("fe80::1", 2));  // a scope no reply carries
        Add("00:00:00:00:00:00", Scoped("0.0.0.0", 0));  // a record's starting values
    }
    void Add(const char* mac, const net::TIPAddr& addr) {
        Items.push_back(std::make_unique<core::TBatchItem>(net::StrToHWAddrValue(mac), addr, "name"));
        List.push_back(Items.back().get());
    }
};

bool WellFormed(const std::string& text) { return crypto::Utf8BytesToString(text) == text; }

}  // namespace IdentifyReplyFuzz

QUENVAIL_FUZZ_TARGET(IdentifyReplyFuzz) {
    const std::vector<uint8_t> reply(data, data + size);
    TFixedBatch first, second;
    const core::TReplyResult a = core::TProtobufParser(reply).Parse(first.List);
    const core::TReplyResult b = core::TProtobufParser(reply).Parse(second.List);
    Require(a.Kind() == b.Kind() && a.Offset() == b.Offset());
    Require(a.Offset() <= size);
    for (size_t i = 0; i < first.Items.size(); ++i) {
        const core::TBatchItem& item = *first.Items[i];
        Require(item.Id == second.Items[i]->Id);
        Require(item.HostName == "name");
        if (item.Id.Source == core::TDeviceIdSource::idsNone) {
            Require(item.Id.IsEmpty());
            continue;
        }
        Require(item.Id.Source == core::TDeviceIdSource::idsOnline);
        Require(item.Addr.ScopeId == 0);
        Require(a.Kind() != core::TReplyKind::BadStatus);
        for (const std::string* text : {&item.Id.DeviceType, &item.Id.Brand, &item.Id.Model, &item.Id.TypeName,
                                        &item.Id.OsName})
            Require(WellFormed(*text) && text->size() <= 3 * size);
    }
    // Items with one MAC and address get one answer.
    Require(first.Items[0]->Id == first.Items[1]->Id);
    return 0;
}
