// DER from outside against every stored schema: Read answers a typed result and raises
// nothing, not even inside, and after a successful read every value reader on every
// element answers or raises the crypto error; any crash or other exception aborts.

#include "crypto/asn1/Wirelo.Crypto.Asn1.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/RaiseCount.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace Asn1LoadFuzz {

using namespace quenvail::crypto;

template <typename F>
void Guarded(F&& read) {
    try {
        read();
    } catch (const EWireloCryptoError&) {
    }
}

void Walk(TWireloCryptoLexemInfo& e, unsigned depth) {
    if (depth > 64) std::abort();  // the tree follows the schema, which is shallow
    Guarded([&] { (void)e.AsBytes(); });
    Guarded([&] { (void)e.AsIntegerBytes(); });
    Guarded([&] { (void)e.AsOid(); });
    Guarded([&] { (void)e.AsBoolean(); });
    Guarded([&] { (void)e.AsUnicodeText(); });
    Guarded([&] { (void)e.AsDateTime(); });
    Guarded([&] { (void)e.AsUtcDateTime(); });
    if (e.Size() < 0 || e.Offset() < 0 || e.HeaderLength() < 0) std::abort();
    if (auto* complex = dynamic_cast<TWireloCryptoComplexLexemInfo*>(&e))
        for (const auto& child : complex->Children()) {
            if (child->Parent() != &e) std::abort();
            Walk(*child, depth + 1);
        }
    for (std::size_t i = 0; i < e.GetItemCount(); ++i) Walk(e.GetItem(i), depth + 1);
}

}  // namespace Asn1LoadFuzz

QUENVAIL_FUZZ_TARGET(Asn1LoadFuzz) {
    if (size < 1) return 0;
    const auto description = static_cast<TWireloCryptoASN1Description>(data[0] % Asn1DescriptionCount);
    const TBytes bytes(data + 1, data + size);
    TWireloCryptoASN1Compiler document;
    const unsigned long raisedBefore = quenvail::testsupport::RaisedExceptions();
    const TWireloCryptoAsn1ReadResult result = document.Read(description, bytes);
    if (quenvail::testsupport::RaisedExceptions() != raisedBefore) std::abort();
    if (!result && (result.Kind() == TWireloCryptoAsn1ReadKind::Ok || result.Offset() > bytes.size())) std::abort();
    if (result && document.Root() != nullptr) Walk(*document.Root(), 0);
    return 0;
}
