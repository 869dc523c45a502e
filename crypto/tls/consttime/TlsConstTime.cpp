// The CBC record padding check on a secret decrypted block: its 256 steps may not branch
// on, or index by, the padding length byte or the padding bytes, whether the padding is
// good, bad, or longer than the block.

#include "crypto/consttime/ConstTimeCheck.h"
#include "crypto/tls/Wirelo.Tls.RecordLayer.Support.h"

#include <cstring>

using namespace quenvail::crypto;
using namespace quenvail::crypto::consttime;
using namespace quenvail::crypto::tls::recordlayer;

QV_CONSTTIME_CASE(TlsCbcPadding) {
    for (const uint8_t padLength : {0, 5, 15, 40, 255}) {
        for (const std::size_t length : {16u, 64u, 96u}) {
            TBytes block(length, padLength);
            block[0] = 0x17;
            Secret(block);
            const TCbcPadding verdict = CheckCbcPadding(block, 32);
            TBytes out(sizeof verdict.BadMask + sizeof verdict.ContentLength);
            std::memcpy(out.data(), &verdict.BadMask, sizeof verdict.BadMask);
            std::memcpy(out.data() + sizeof verdict.BadMask, &verdict.ContentLength, sizeof verdict.ContentLength);
            Consume(out);
        }
    }
}
