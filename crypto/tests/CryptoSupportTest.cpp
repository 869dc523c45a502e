/*
 * Checks how crypto errors carry their code and text, and how the object list owns what it holds.
 * An error can be built from a code, a text or both, and the missing half is filled in. The list
 * tests count living objects, so each removal shows whether the entry was destroyed or handed
 * over.
 */
#include "crypto/Wirelo.Crypto.Support.h"
#include "crypto/Wirelo.Crypto.Types.h"

#include <gtest/gtest.h>

using namespace quenvail::crypto;

TEST(CryptoErrors, CodeTextAndClass) {
    const EWireloCryptoError byCode(TWireloCryptoErrorCode::seInvalidInputArgs);
    EXPECT_STREQ(byCode.what(), "One or more input arguments are invalid");
    // The numeric value is fixed here, so reordering the enumeration fails the test.
    EXPECT_EQ(int(byCode.Code()), 1);
    EXPECT_STREQ(EWireloCryptoError(TWireloCryptoErrorCode::seElementNotFound).what(), "ASN.1 element was not found");

    const EWireloCryptoError byMessage("plain text");
    EXPECT_EQ(byMessage.Message(), "plain text");
    // A text without a code counts as an internal error.
    EXPECT_EQ(byMessage.Code(), TWireloCryptoErrorCode::seInternalError);

    const EWireloCryptoError both("Value 7 is odd", TWireloCryptoErrorCode::seCannotConvert);
    EXPECT_EQ(both.Message(), "Value 7 is odd");
    EXPECT_EQ(both.Code(), TWireloCryptoErrorCode::seCannotConvert);

    // Authentication failures are crypto errors, and run-time library exceptions too.
    try {
        throw EWireloCryptoAuthenticationError(TWireloCryptoErrorCode::seInvalidDataFormat);
    } catch (const EWireloCryptoError& e) {
        // Caught by reference to the base class, the object keeps its real type, so a handler can
        // still tell the two apart.
        EXPECT_NE(dynamic_cast<const EWireloCryptoAuthenticationError*>(&e), nullptr);
        EXPECT_EQ(e.Code(), TWireloCryptoErrorCode::seInvalidDataFormat);
    }
    EXPECT_THROW(throw EWireloCryptoError("x"), quenvail::rtl::Exception);
    // A value outside the enumeration still gets a text, never a read past the table.
    EXPECT_STREQ(EWireloCryptoError(TWireloCryptoErrorCode(200)).what(), "An internal cryptographic operation failed");
}

namespace {
// The counter lives outside and must outlive each object. A copy would lower it without having
// raised it, so entries are passed only by unique_ptr.
struct Counted {
    explicit Counted(int& alive) : alive_(alive) { ++alive_; }
    ~Counted() { --alive_; }
    int& alive_;
};
}  // namespace

TEST(CryptoObjectList, OwnsItsEntriesUntilExtracted) {
    int alive = 0;
    {
        // The inner block ends the list before the last check of the counter.
        TWireloCryptoObjectList<Counted> list;
        for (int i = 0; i < 3; ++i) list.Add(std::make_unique<Counted>(alive));
        EXPECT_EQ(alive, 3);
        list.Clear();
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(list.Count(), 0u);

        for (int i = 0; i < 4; ++i) list.Add(std::make_unique<Counted>(alive));
        // Borrowed from the list. Deleting entry 0 moves it from index 1 to 0, and Remove destroys
        // it, so it must not be used after that.
        Counted* second = list[1];
        list.Delete(0);
        EXPECT_EQ(alive, 3);
        EXPECT_EQ(list.IndexOf(second), 0);
        EXPECT_EQ(list.Remove(second), 0);
        EXPECT_EQ(alive, 2);
        // The entry leaves the list but lives on in the caller's hands: the count falls to 1 while
        // 2 are alive.
        std::unique_ptr<Counted> kept = list.Extract(0);
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(list.Count(), 1u);
        list.Insert(0, std::move(kept));
        EXPECT_EQ(list.Count(), 2u);
        // With two entries left, index 2 is the first one out of range.
        EXPECT_THROW(list.Delete(2), ERangeError);
        EXPECT_THROW((void)list[5], ERangeError);
    }
    EXPECT_EQ(alive, 0);  // destroying the list destroyed the rest
}
