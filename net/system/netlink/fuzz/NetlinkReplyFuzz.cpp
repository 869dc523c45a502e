// Replies from the kernel's netlink sockets and ICMP datagrams from the network are
// outside data: no byte sequence may crash the parsers or make them read past the buffer,
// and what they accept must be self-consistent.
#include "net/system/NetUtil.Icmp.h"
#include "net/system/netlink/NetUtil.NetlinkParse.Linux.h"
#include "net/system/NetUtil.PhysMap.Linux.h"
#include "net/system/NetUtil.Route.Linux.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <vector>

using namespace quenvail::net;
using namespace quenvail::net::netlink;

QUENVAIL_FUZZ_TARGET(NetlinkReplyFuzz) {
    const std::vector<uint8_t> copy(data, data + size);  // exact size: overreads are caught
    const TBytes bytes(copy.data(), copy.size());

    std::vector<TMessage> messages;
    (void)SplitMessages(bytes, messages);  // the messages before a bad one are kept and checked
    for (const TMessage& m : messages) {
        if (m.Payload.data() < copy.data() || m.Payload.data() + m.Payload.size() > copy.data() + copy.size())
            std::abort();
        (void)ParseErrorCode(m.Payload);
        if (auto link = ParseLink(m.Payload)) {
            if (link->Name.empty() || link->Index == 0 || link->HWAddr.size() > 32) std::abort();
        }
        (void)ParseAddr(m.Payload);
        if (auto route = ParseRoute(m.Payload)) (void)RouteRecordToInfo(*route, TAddrType::atIPv4);
        if (auto neigh = ParseNeigh(m.Payload)) {
            if (auto item = NeighbourToItem(*neigh, 100))
                if (!IsUnicastHWAddr(item->HWAddr) || (item->Kind == PhysKindPermanent && item->Age != 0)) std::abort();
        }
        (void)ParseFamilyId(m.Payload);
        if (auto wifi = ParseWirelessInterface(m.Payload))
            if (wifi->Ssid.size() > 32) std::abort();
    }
    // The whole input as attributes and as ICMP datagrams of every kind.
    TAttrList attrs;
    (void)attrs.Parse(bytes);  // the attributes before a bad one are kept and checked
    for (const auto& [type, value] : attrs.Items())
        if (value.data() < copy.data() || value.data() + value.size() > copy.data() + copy.size()) std::abort();
    for (bool v6 : {false, true})
        for (bool withIp : {false, true}) (void)ParseEchoReply(bytes, v6, withIp);
    return 0;
}
