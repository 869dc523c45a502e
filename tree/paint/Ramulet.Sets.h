#pragma once
// A set of enumeration members stored as bits, member n at bit n: the state and option sets
// of the tree keep their documented bit order, so a set's raw value is its documented number.

#include <cstdint>
#include <initializer_list>

namespace quenvail::tree {

template <typename E, typename Bits>
class TEnumSet {
public:
    using TBits = Bits;

    constexpr TEnumSet() = default;
    // A single member converts to a set so calls read like the set literals they stand for.
    constexpr TEnumSet(E member) : bits_(Bit(member)) {}
    constexpr TEnumSet(std::initializer_list<E> members) {
        for (E m : members) bits_ |= Bit(m);
    }
    static constexpr TEnumSet FromBits(Bits bits) {
        TEnumSet s;
        s.bits_ = bits;
        return s;
    }

    constexpr Bits Raw() const { return bits_; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool Contains(E member) const { return (bits_ & Bit(member)) != 0; }
    constexpr bool ContainsAny(TEnumSet other) const { return (bits_ & other.bits_) != 0; }
    constexpr void Include(E member) { bits_ |= Bit(member); }
    constexpr void Exclude(E member) { bits_ &= static_cast<Bits>(~Bit(member)); }
    constexpr void Set(E member, bool on) { on ? Include(member) : Exclude(member); }

    constexpr TEnumSet operator|(TEnumSet o) const { return FromBits(bits_ | o.bits_); }
    constexpr TEnumSet operator&(TEnumSet o) const { return FromBits(bits_ & o.bits_); }
    constexpr TEnumSet operator-(TEnumSet o) const {
        return FromBits(static_cast<Bits>(bits_ & ~o.bits_));
    }
    constexpr TEnumSet& operator|=(TEnumSet o) { bits_ |= o.bits_; return *this; }
    constexpr TEnumSet& operator&=(TEnumSet o) { bits_ &= o.bits_; return *this; }
    constexpr TEnumSet& operator-=(TEnumSet o) { bits_ &= static_cast<Bits>(~o.bits_); return *this; }
    constexpr bool operator==(const TEnumSet&) const = default;

private:
    static constexpr Bits Bit(E member) { return static_cast<Bits>(Bits{1} << static_cast<unsigned>(member)); }
    Bits bits_ = 0;
};

}  // namespace quenvail::tree
