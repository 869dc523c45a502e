// nameConstraints on dNSName and iPAddress names.

#include "crypto/tls/Wirelo.Tls.NameConstraints.h"

#include "crypto/tls/Wirelo.Tls.NameText.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace quenvail::crypto::tls {
namespace {

bool EndsWithLabels(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix &&
           name[name.size() - suffix.size() - 1] == '.';
}

// A subtree as compared: lower case, no trailing dot; "descendantsOnly" for a leading dot.
struct DnsSubtree {
    std::string Base;
    bool DescendantsOnly = false;

    explicit DnsSubtree(std::string_view written) {
        Base = ComparableName(written);
        if (!Base.empty() && Base.front() == '.') {
            Base.erase(0, 1);
            DescendantsOnly = true;
        }
    }

    // The name itself lies in the subtree.
    bool Covers(std::string_view name) const {
        if (Base.empty()) return true;
        return EndsWithLabels(name, Base) || (!DescendantsOnly && name == Base);
    }
};

// A subjectAltName dNSName: a plain name, or a wildcard "*.rest" that stands for every
// name of one more label than "rest".
struct SubjectDnsName {
    std::string Name;   // the name, or "rest" of a wildcard
    bool Wildcard = false;

    explicit SubjectDnsName(std::string_view written) {
        Name = ComparableName(written);
        if (Name.size() > 2 && Name.compare(0, 2, "*.") == 0) {
            Name.erase(0, 2);
            Wildcard = true;
        }
    }

    // Every name it stands for lies in the subtree.
    bool AllWithin(const DnsSubtree& subtree) const {
        if (!Wildcard) return subtree.Covers(Name);
        // "x.rest" is in the subtree for every label x exactly when "rest" is the subtree's
        // base or below it.
        return subtree.Base.empty() || subtree.Base == Name || EndsWithLabels(Name, subtree.Base);
    }

    // Some name it stands for lies in the subtree.
    bool AnyWithin(const DnsSubtree& subtree) const {
        if (AllWithin(subtree)) return true;
        if (!Wildcard || subtree.DescendantsOnly) return false;
        // The subtree's base is itself one label followed by "rest".
        if (!EndsWithLabels(subtree.Base, Name)) return false;
        const std::string_view head = std::string_view(subtree.Base).substr(0, subtree.Base.size() - Name.size() - 1);
        return head.find('.') == std::string_view::npos;
    }
};

bool IpWithin(const TBytes& address, const TWireloTlsIpSubtree& subtree) {
    if (subtree.Address.size() != address.size() || subtree.Mask.size() != address.size()) return false;
    for (size_t i = 0; i < address.size(); ++i)
        if ((address[i] & subtree.Mask[i]) != (subtree.Address[i] & subtree.Mask[i])) return false;
    return true;
}

// An excluded subtree also binds an IPv4-mapped IPv6 address (::ffff:a.b.c.d) by the IPv4
// address it reaches.
bool IpTouches(const TBytes& address, const TWireloTlsIpSubtree& subtree) {
    if (IpWithin(address, subtree)) return true;
    constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (address.size() != 16 || !std::equal(std::begin(kMappedPrefix), std::end(kMappedPrefix), address.begin()))
        return false;
    return IpWithin(TBytes(address.begin() + 12, address.end()), subtree);
}

template <typename Name, typename Subtree, typename Inside, typename Touches>
bool FormAllowed(const std::vector<Name>& names, const std::vector<Subtree>& permitted,
                 const std::vector<Subtree>& excluded, Inside inside, Touches touches) {
    for (const Name& name : names) {
        if (!permitted.empty() &&
            std::none_of(permitted.begin(), permitted.end(), [&](const Subtree& s) { return inside(name, s); }))
            return false;
        if (std::any_of(excluded.begin(), excluded.end(), [&](const Subtree& s) { return touches(name, s); }))
            return false;
    }
    return true;
}

}  // namespace

bool NameConstraintsAllow(const TWireloTlsNameConstraints& constraints, const TWireloTlsCertificate& subject) {
    if (!constraints.Present) return true;

    std::vector<SubjectDnsName> dnsNames;
    for (const std::string& written : subject.DnsNames) dnsNames.emplace_back(written);
    std::vector<DnsSubtree> permittedDns, excludedDns;
    for (const std::string& written : constraints.PermittedDns) permittedDns.emplace_back(written);
    for (const std::string& written : constraints.ExcludedDns) excludedDns.emplace_back(written);
    const bool dnsAllowed = FormAllowed(
        dnsNames, permittedDns, excludedDns,
        [](const SubjectDnsName& n, const DnsSubtree& s) { return n.AllWithin(s); },
        [](const SubjectDnsName& n, const DnsSubtree& s) { return n.AnyWithin(s); });

    return dnsAllowed && FormAllowed(subject.IpAddresses, constraints.PermittedIp, constraints.ExcludedIp,
                                     IpWithin, IpTouches);
}

}  // namespace quenvail::crypto::tls
