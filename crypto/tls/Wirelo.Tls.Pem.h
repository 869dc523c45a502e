#pragma once
// Strict PEM text (RFC 7468): blocks framed by "-----BEGIN <label>-----" and
// "-----END <label>-----" lines with the same label, the canonical Base64 of the DER bytes
// on the lines between. Lines end in LF or CRLF. Text outside blocks is ignored, since
// certificate bundles carry comments between their entries.

#include "crypto/Wirelo.Crypto.Types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::crypto::tls {

struct TWireloTlsPemBlock {
    std::string label;  // as written, such as "CERTIFICATE"
    TBytes der;         // never empty
};

struct TWireloTlsPemContents {
    std::vector<TWireloTlsPemBlock> blocks;  // in the order of the text
    // Blocks left out: a body that is not canonical Base64 or is empty, an END line with
    // another label, a block that never ends or an END line without its BEGIN.
    uint32_t skipped = 0;
};

// Every well-formed block of the text. Never raises for any input (only an allocation
// failure passes); the work grows linearly with the text.
[[nodiscard]] TWireloTlsPemContents ReadPemBlocks(std::string_view text);

// The block as PEM text: the body in lines of 64 characters, every line ending in LF.
[[nodiscard]] std::string WritePemBlock(std::string_view label, const TBytes& der);

}  // namespace quenvail::crypto::tls
