// Arbitrary bytes into the strict PEM reader: it must answer without raising, and every
// block it returns, written out again, must read back as that one block with the same
// label and bytes. Any crash, exception or broken rule aborts.

#include "crypto/tls/Wirelo.Tls.Pem.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace TlsPemFuzz {

using namespace quenvail::crypto::tls;

using quenvail::fuzzing::Require;

}  // namespace TlsPemFuzz

QUENVAIL_FUZZ_TARGET(TlsPemFuzz) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TWireloTlsPemContents contents = ReadPemBlocks(text);
    for (const TWireloTlsPemBlock& block : contents.blocks) {
        Require(!block.der.empty());
        const TWireloTlsPemContents again = ReadPemBlocks(WritePemBlock(block.label, block.der));
        Require(again.skipped == 0 && again.blocks.size() == 1);
        Require(again.blocks[0].label == block.label && again.blocks[0].der == block.der);
    }
    return 0;
}
