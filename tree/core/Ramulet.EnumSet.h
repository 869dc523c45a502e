#pragma once
// A set over the members of an enumeration, kept as the bits of one unsigned integer: member
// n is bit n. The tree's option sets keep their documented widths and numeric values this way
// (a new tree's paint options read 6833), so a set converts to and from its raw bits.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace quenvail::tree {

template <typename E, std::unsigned_integral Bits>
    requires std::is_enum_v<E>
class TEnumSet {
public:
    using Member = E;
    using Raw = Bits;

    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> members) {
        for (E m : members) bits_ |= Bit(m);
    }
    static constexpr TEnumSet FromRaw(Bits raw) {
        TEnumSet s;
        s.bits_ = raw;
        return s;
    }

    constexpr Bits ToRaw() const { return bits_; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool Contains(E m) const { return (bits_ & Bit(m)) != 0; }
    constexpr TEnumSet& Include(E m) {
        bits_ |= Bit(m);
        return *this;
    }
    constexpr TEnumSet& Exclude(E m) {
        bits_ &= static_cast<Bits>(~Bit(m));
        return *this;
    }
    // Includes or excludes one member.
    constexpr TEnumSet& Set(E m, bool on) { return on ? Include(m) : Exclude(m); }

    friend constexpr TEnumSet operator|(TEnumSet a, TEnumSet b) { return FromRaw(a.bits_ | b.bits_); }
    friend constexpr TEnumSet operator&(TEnumSet a, TEnumSet b) { return FromRaw(a.bits_ & b.bits_); }
    // The members of a that are not in b.
    friend constexpr TEnumSet operator-(TEnumSet a, TEnumSet b) {
        return FromRaw(static_cast<Bits>(a.bits_ & ~b.bits_));
    }
    // The members in exactly one of a and b: what a change switched.
    friend constexpr TEnumSet operator^(TEnumSet a, TEnumSet b) { return FromRaw(a.bits_ ^ b.bits_); }
    friend constexpr bool operator==(TEnumSet a, TEnumSet b) = default;

private:
    static constexpr Bits Bit(E m) {
        static_assert(sizeof(Bits) * 8 <= 64);
        return static_cast<Bits>(Bits{1} << static_cast<unsigned>(m));
    }

    Bits bits_ = 0;
};

}  // namespace quenvail::tree
