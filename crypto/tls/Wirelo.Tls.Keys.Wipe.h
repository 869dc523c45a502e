#pragma once
// The secret arrays of the key schedule's result records: wiped when a record goes and
// before a move-assignment replaces them. Temporaries use TWipeBytesOnExit.

#include "crypto/Wirelo.Crypto.Functions.h"

#include <utility>

namespace quenvail::crypto::tls {

// The secret arrays of a result record, named once: wiped when the record goes, and wiped
// before a move-assignment puts the other record's arrays in their place.
template <auto... Members>
struct TSecretMembers {
    template <typename T>
    static void Wipe(T& record) noexcept {
        (WipeBytes(record.*Members), ...);
    }
    template <typename T>
    static T& MoveAssign(T& target, T& source) noexcept {
        if (&target != &source) {
            Wipe(target);
            ((target.*Members = std::move(source.*Members)), ...);
        }
        return target;
    }
};

}  // namespace quenvail::crypto::tls
