// The DER reader on hand-made bytes: the distinguished encoding rules for identifiers,
// lengths and contents, the value readers and their type checks, and times in UTC and in
// two local time zones.

#include "crypto/asn1/Wirelo.Crypto.Asn1.h"
#include "crypto/tests/CryptoTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WireBuilder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace quenvail::crypto {
namespace {

using testsupport::CryptoErrorOf;
using testsupport::Hex;
using testsupport::ToHex;
using ::quenvail::testsupport::WireBuilder;
using TCode = TWireloCryptoErrorCode;
using TDesc = TWireloCryptoASN1Description;

// Each case loads the bytes with a description: it loads, returns false, or raises a code.
enum class Outcome { Loads, Refused, Raises };

struct ByteCase {
    const char* what;
    TDesc description;
    const char* hex;
    Outcome outcome;
    // Counts for rows that raise; the other outcomes leave it at its default and do not compare
    // it.
    TCode code = TCode::seInternalError;
};

// Ill-formed identifier or length octets raise, while a well-formed value that does not fit its
// container or the schema is refused. Bad content goes by type: a surrogate is refused in a
// BMPString and raises in a UniversalString, and a time that is no calendar date raises.
TEST(Asn1ReaderTest, EncodingRulesDecideBetweenLoadRefusalAndError) {
    // 81 06 raises because 6 fits the short form, and 1F 1E because tag 30 fits in one octet. A0
    // 04 around 02 01 07 leaves one octet over and is refused. An array repetition takes two
    // integers, so four make two repetitions, three leave a half and are refused, and none is
    // fine. In UTF-8, C0 AF spells 2F in two octets where one does, ED A0 80 is the surrogate D800
    // and F4 90 80 80 is 110000, past the last code point.
    const std::vector<ByteCase> cases = {
        {"two small integers", TDesc::asn1_EC_SIGN_DESC, "3006020105020107", Outcome::Loads},
        {"trailing byte", TDesc::asn1_EC_SIGN_DESC, "300602010502010700", Outcome::Refused},
        {"trailing byte inside the sequence", TDesc::asn1_EC_SIGN_DESC, "300702010502010700", Outcome::Refused},
        {"non-minimal integer", TDesc::asn1_EC_SIGN_DESC, "30070202000502010700", Outcome::Refused},
        {"non-minimal negative integer", TDesc::asn1_EC_SIGN_DESC, "30070202FF8002010700", Outcome::Refused},
        {"empty integer", TDesc::asn1_EC_SIGN_DESC, "3005020002010700", Outcome::Refused},
        {"negative integer parses", TDesc::asn1_EC_SIGN_DESC, "3006020180020107", Outcome::Loads},
        {"missing second integer", TDesc::asn1_EC_SIGN_DESC, "3003020105", Outcome::Refused},
        {"wrong type for an integer", TDesc::asn1_EC_SIGN_DESC, "3006040105020107", Outcome::Refused},
        {"long form below 128", TDesc::asn1_EC_SIGN_DESC, "308106020105020107", Outcome::Raises,
         TCode::seInvalidDataFormat},
        {"indefinite length", TDesc::asn1_EC_SIGN_DESC, "3080020105020107", Outcome::Raises,
         TCode::seInvalidDataFormat},
        {"leading zero length octet", TDesc::asn1_EC_SIGN_DESC, "308400000006020105020107", Outcome::Raises,
         TCode::seInvalidDataFormat},
        {"more than eight length octets", TDesc::asn1_EC_SIGN_DESC, "3089010000000000000000", Outcome::Raises,
         TCode::seInvalidDataFormat},
        {"length octets past the end", TDesc::asn1_EC_SIGN_DESC, "308401", Outcome::Raises,
         TCode::seInvalidDataFormat},
        {"length past the container", TDesc::asn1_EC_SIGN_DESC, "3006020905020107", Outcome::Refused},
        {"sequence longer than the input", TDesc::asn1_EC_SIGN_DESC, "3007020105020107", Outcome::Refused},
        {"high tag number below 31", TDesc::asn1_EC_SIGN_DESC, "3006021E05020107", Outcome::Refused},
        {"high tag form with small number", TDesc::asn1_EC_SIGN_DESC, "30071F1E0105020107", Outcome::Raises,
         TCode::seInvalidDataFormat},
        {"high tag leading zero group", TDesc::asn1_EC_SIGN_DESC, "30081F80010105020107", Outcome::Raises,
         TCode::seInvalidDataFormat},
        {"empty input", TDesc::asn1_EC_SIGN_DESC, "", Outcome::Refused},
        {"enumerated value", TDesc::asn1_ENUMERATED_DESC, "30030A0101", Outcome::Loads},
        {"enumerated non-minimal", TDesc::asn1_ENUMERATED_DESC, "30040A020001", Outcome::Refused},
        {"universal string", TDesc::asn1_UNIVERSAL_STRING_DESC, "30061C0400000041", Outcome::Loads},
        {"universal string surrogate", TDesc::asn1_UNIVERSAL_STRING_DESC, "30061C040000D800", Outcome::Raises,
         TCode::seInvalidDataFormat},
        {"universal string odd length", TDesc::asn1_UNIVERSAL_STRING_DESC, "30051C03000041", Outcome::Raises,
         TCode::seInvalidDataFormat},
        {"printable string", TDesc::asn1_STRING_DESC, "3005130341422E", Outcome::Loads},
        {"printable string with at sign", TDesc::asn1_STRING_DESC, "3005130341402E", Outcome::Refused},
        {"teletex string takes any octet", TDesc::asn1_STRING_DESC, "30051403FF0040", Outcome::Loads},
        {"numeric string letter", TDesc::asn1_STRING_DESC, "300412023141", Outcome::Refused},
        {"IA5 string high octet", TDesc::asn1_STRING_DESC, "3003160180", Outcome::Refused},
        {"visible string control", TDesc::asn1_STRING_DESC, "30031A0109", Outcome::Refused},
        {"UTF-8 overlong", TDesc::asn1_STRING_DESC, "30040C02C0AF", Outcome::Refused},
        {"UTF-8 surrogate", TDesc::asn1_STRING_DESC, "30050C03EDA080", Outcome::Refused},
        {"UTF-8 above U+10FFFF", TDesc::asn1_STRING_DESC, "30060C04F4908080", Outcome::Refused},
        {"UTF-8 truncated", TDesc::asn1_STRING_DESC, "30040C02E282", Outcome::Refused},
        {"UTF-8 four octets", TDesc::asn1_STRING_DESC, "30060C04F09F9880", Outcome::Loads},
        {"BMP surrogate", TDesc::asn1_STRING_DESC, "30041E02D800", Outcome::Refused},
        {"BMP odd length", TDesc::asn1_STRING_DESC, "30051E03004100", Outcome::Refused},
        {"type outside the choice", TDesc::asn1_STRING_DESC, "3003020101", Outcome::Refused},
        {"REAL where a type is looked up", TDesc::asn1_STRING_DESC, "3003090100", Outcome::Raises,
         TCode::seInvalidDataFormat},
        {"choice of null", TDesc::asn1_COMPLEX_CHOICE_DESC, "30020500", Outcome::Loads},
        {"null with content", TDesc::asn1_COMPLEX_CHOICE_DESC, "3003050100", Outcome::Refused},
        {"choice falls to ANY", TDesc::asn1_COMPLEX_CHOICE_DESC, "3003040100", Outcome::Loads},
        {"empty sequence alternative", TDesc::asn1_COMPLEX_CHOICE_DESC, "30023000", Outcome::Loads},
        {"wrapped choice", TDesc::asn1_WRAPPED_CHOICE_DESC, "3005A003020107", Outcome::Loads},
        {"wrapped choice, wrong outer tag", TDesc::asn1_WRAPPED_CHOICE_DESC, "3005A103020107", Outcome::Refused},
        {"explicit tag not filled", TDesc::asn1_WRAPPED_CHOICE_DESC, "3006A00402010700", Outcome::Refused},
        {"repetitions", TDesc::asn1_PREDEFINED_ARRAY_DESC, "300C020101020102020103020104", Outcome::Loads},
        {"half a repetition", TDesc::asn1_PREDEFINED_ARRAY_DESC, "3009020101020102020103", Outcome::Refused},
        {"no repetitions", TDesc::asn1_PREDEFINED_ARRAY_DESC, "3000", Outcome::Loads},
        {"UTC time", TDesc::asn1_UTC_TIME_DESC, "300F170D3439313233313233353935395A", Outcome::Loads},
        {"UTC time empty", TDesc::asn1_UTC_TIME_DESC, "30021700", Outcome::Refused},
        {"UTC time with offset", TDesc::asn1_UTC_TIME_DESC, "3013171134393132333132333539353"
                                                           "92B30313030", Outcome::Raises, TCode::seCannotConvert},
        {"UTC time, month 13", TDesc::asn1_UTC_TIME_DESC, "300F170D3439313333313233353935395A", Outcome::Raises,
         TCode::seInvalidDataFormat},
        {"UTC time, 30 February", TDesc::asn1_UTC_TIME_DESC, "300F170D3439303233303233353935395A", Outcome::Raises,
         TCode::seInvalidDataFormat},
        {"UTC time, letter", TDesc::asn1_UTC_TIME_DESC, "300F170D3439313233313233353935415A", Outcome::Raises,
         TCode::seInvalidDataFormat},
        {"UTC time without Z", TDesc::asn1_UTC_TIME_DESC, "300F170D34393132333132333539353930", Outcome::Raises,
         TCode::seInvalidDataFormat},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new document for the row, used for Read and then for Load, which replaces what Read
        // left.
        TWireloCryptoASN1Compiler document;
        // Read answers the same verdict as a typed result, and raises for none of the inputs.
        TWireloCryptoAsn1ReadResult read;
        EXPECT_NO_THROW(read = document.Read(c.description, Hex(c.hex)));
        // The table's codes map to kinds: seCannotConvert, used for a time with an offset, to
        // Unconvertible, and the other code that raising rows use, seInvalidDataFormat, to
        // Malformed.
        EXPECT_EQ(read.Kind(), c.outcome == Outcome::Loads     ? TWireloCryptoAsn1ReadKind::Ok
                               : c.outcome == Outcome::Refused ? TWireloCryptoAsn1ReadKind::Refused
                               : c.code == TCode::seCannotConvert ? TWireloCryptoAsn1ReadKind::Unconvertible
                                                                  : TWireloCryptoAsn1ReadKind::Malformed)
            << read;
        bool loaded = false;
        const auto error = CryptoErrorOf([&] { loaded = document.Load(c.description, Hex(c.hex)); });
        switch (c.outcome) {
            case Outcome::Loads:
                EXPECT_TRUE(loaded) << error.first;
                break;
            case Outcome::Refused:
                // A refusal is Load returning false in silence; the empty message shows nothing
                // was raised.
                EXPECT_EQ(error.first, "");
                EXPECT_FALSE(loaded);
                break;
            case Outcome::Raises:
                // The message has to be there because CryptoErrorOf gives a code even without an
                // exception, so the code alone proves little.
                EXPECT_NE(error.first, "");
                EXPECT_EQ(error.second, c.code) << error.first;
                break;
        }
    }
}

// A break of the rules is reported where it stands, counted from the first byte read.
TEST(Asn1ReaderTest, ReadResultPointsAtTheFault) {
    struct OffsetCase {
        TDesc description;
        const char* hex;
        TWireloCryptoAsn1ReadKind kind;
        uint64_t offset;
    };
    // A fault in a header is placed at the value's identifier octet: 0 for 30 80, 2 for the 1F 1E
    // after 30 07. A fault in content is placed at the first content octet, not at the octet that
    // is wrong: the month 13 is at 6, but the row expects 4, right after 30 0F 17 0D.
    const std::vector<OffsetCase> cases = {
        {TDesc::asn1_EC_SIGN_DESC, "3080020105020107", TWireloCryptoAsn1ReadKind::Malformed, 0},
        {TDesc::asn1_EC_SIGN_DESC, "30071F1E0105020107", TWireloCryptoAsn1ReadKind::Malformed, 2},
        {TDesc::asn1_STRING_DESC, "3003090100", TWireloCryptoAsn1ReadKind::Malformed, 2},
        {TDesc::asn1_UNIVERSAL_STRING_DESC, "30061C040000D800", TWireloCryptoAsn1ReadKind::Malformed, 4},
        {TDesc::asn1_UTC_TIME_DESC, "300F170D3439313333313233353935395A", TWireloCryptoAsn1ReadKind::Malformed, 4},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.hex);
        TWireloCryptoASN1Compiler document;
        const TWireloCryptoAsn1ReadResult read = document.Read(c.description, Hex(c.hex));
        EXPECT_EQ(read.Kind(), c.kind) << read;
        EXPECT_EQ(read.Offset(), c.offset) << read;
        EXPECT_FALSE(read.Text().empty());
    }
}

TEST(Asn1ReaderTest, SignatureValuesReadAsMagnitudes) {
    TWireloCryptoASN1Compiler document;
    ASSERT_TRUE(document.Load(TDesc::asn1_EC_SIGN_DESC, Hex("3006020105020107")));
    EXPECT_EQ(ToHex(document.FindElement("R")->AsIntegerBytes()), "05");
    // The name is matched without regard to case.
    EXPECT_EQ(ToHex(document.FindElement("s")->AsIntegerBytes()), "07");
    // Offset is where the identifier octet stands, after the 30 06 of the sequence; HeaderLength
    // covers identifier and length, so the content starts at 2 + 2 = 4.
    EXPECT_EQ(document.FindElement("R")->Offset(), 2);
    EXPECT_EQ(document.FindElement("R")->HeaderLength(), 2);
    EXPECT_EQ(document.FindElement("S")->Size(), 1);

    // Leading zeros go, zero stays one octet, a negative number is refused on reading.
    ASSERT_TRUE(document.Load(TDesc::asn1_EC_SIGN_DESC, Hex("300702020080020100")));
    // 128 is stored as 00 80 to stay positive; the zero is sign and not magnitude.
    EXPECT_EQ(ToHex(document.FindElement("R")->AsIntegerBytes()), "80");
    EXPECT_EQ(ToHex(document.FindElement("S")->AsIntegerBytes()), "00");
    // 80 alone is -128. Load accepts it because DER allows negative integers; the check comes when
    // the magnitude is asked for, so a loaded document can still raise on reading.
    ASSERT_TRUE(document.Load(TDesc::asn1_EC_SIGN_DESC, Hex("3006020180020107")));
    EXPECT_EQ(CryptoErrorOf([&] { (void)document.FindElement("R")->AsIntegerBytes(); }).second,
              TCode::seInvalidDataFormat);
    // The text form shows the stored octet and does not look at the sign.
    EXPECT_EQ(document.FindElement("R")->AsUnicodeText(), "80");
}

TEST(Asn1ReaderTest, ReadersCheckTheElementType) {
    TWireloCryptoASN1Compiler document;
    ASSERT_TRUE(document.Load(TDesc::asn1_ENUMERATED_DESC, Hex("30030A0105")));
    TWireloCryptoLexemInfo& value = *document.FindElement("Value");
    // ENUMERATED has the same content octets as INTEGER, yet the reader goes by the tag and does
    // not convert one into the other.
    EXPECT_EQ(CryptoErrorOf([&] { (void)value.AsIntegerBytes(); }).second, TCode::seCannotConvert);
    EXPECT_EQ(CryptoErrorOf([&] { (void)value.AsOid(); }).second, TCode::seCannotConvert);
    EXPECT_EQ(CryptoErrorOf([&] { (void)value.AsBoolean(); }).second, TCode::seCannotConvert);
    EXPECT_EQ(CryptoErrorOf([&] { (void)value.AsDateTime(); }).second, TCode::seCannotConvert);
    // AsBytes and the text form take this type too and give the bare content.
    EXPECT_EQ(ToHex(value.AsBytes()), "05");
    EXPECT_EQ(value.AsUnicodeText(), "05");

    // A value read from an element that belongs to no document.
    TWireloCryptoLexemInfo loose;
    // With no document behind it there are no bytes to read, which has a code of its own, apart
    // from the type mismatches above.
    EXPECT_EQ(CryptoErrorOf([&] { (void)loose.AsBytes(); }).second, TCode::seInvalidInputArgs);
}

TEST(Asn1ReaderTest, ObjectIdentifiersDecodeOrRaise) {
    struct OidCase {
        const char* content;
        const char* dotted;  // nullptr: seInvalidDataFormat
    };
    // The first number holds two arcs as 40*X + Y, with X at most 2: 4F is 79 = 1*40 + 39, the
    // last one under arc 1, and 81 37 is 128 + 55 = 183 = 2*40 + 103. 81, eight FF and 7F make 1 +
    // 8*7 + 7 = 64 one bits, the largest 64-bit number; with 82 in front the value needs 65 bits
    // and raises. 80 opens a number with a zero group, and 2A 86 ends while more octets are
    // announced.
    const std::vector<OidCase> cases = {
        {"2A864886F70D010101", "1.2.840.113549.1.1.1"},
        {"2B0601", "1.3.6.1"},
        {"00", "0.0"},
        {"27", "0.39"},
        {"4F", "1.39"},
        {"8137", "2.103"},
        {"2A81FFFFFFFFFFFFFFFF7F", "1.2.18446744073709551615"},
        {"8001", nullptr},
        {"2A8001", nullptr},
        {"2A86", nullptr},
        {"2A82FFFFFFFFFFFFFFFF7F", nullptr},
    };
    for (const OidCase& c : cases) {
        SCOPED_TRACE(c.content);
        // The hash algorithm OID of RSASSA-PSS parameters, under its explicit [0] tag.
        const TBytes oid = WireBuilder().Tlv(0x06, Hex(c.content));
        TWireloCryptoASN1Compiler document;
        bool loaded = false;
        // For 2B 06 01 this builds 30 09 A0 07 30 05 06 03 2B 06 01: the lengths grow by two per
        // layer.
        const TBytes holder = WireBuilder().Tlv(0x30, WireBuilder().Tlv(0xA0, WireBuilder().Tlv(0x30, WireBuilder().Raw(oid))));
        const auto result = CryptoErrorOf([&] { loaded = document.Load(TDesc::asn1_RSASSA_PSS_PARAMS_DESC, holder); });
        if (c.dotted == nullptr) {
            // The error comes out of Load itself, before AsOid is called: these identifiers are
            // checked while loading and not first on reading.
            EXPECT_EQ(result.second, TCode::seInvalidDataFormat) << result.first;
        } else {
            ASSERT_TRUE(loaded) << result.first;
            EXPECT_EQ(document.FindElement("PssHashOid")->AsOid(), c.dotted);
        }
    }
}

TEST(Asn1ReaderTest, LengthsInLongFormAreReadBigEndian) {
    // A 200-octet OCTET STRING in an ANY: 81 C8 is the shortest form and loads; the same
    // length in two octets raises as not minimal.
    const TBytes payload(200, 0x5A);
    TWireloCryptoASN1Compiler document;
    ASSERT_TRUE(document.Load(TDesc::asn1_RSASSA_PSS_PARAMS_DESC,
                              WireBuilder().Tlv(0x30, WireBuilder().Tlv(0xA0, WireBuilder().Tlv(
                                  0x30, WireBuilder().Tlv(0x06, {0x2A}).Tlv(0x04, payload))))));
    TWireloCryptoLexemInfo& params = *document.FindElement("PssHashParameters");
    // The schema leaves this element open, so the type comes from the tag in the document, 04.
    EXPECT_EQ(params.DataType(), TWireloCryptoASN1DataType::dtOctetString);
    EXPECT_EQ(params.AsBytes(), payload);
    EXPECT_EQ(params.HeaderLength(), 3);

    const TBytes wide = WireBuilder().U8(0x30).BerLength(209).U8(0xA0).BerLength(206).U8(0x30).BerLength(203)
                            .Tlv(0x06, {0x2A}).U8(0x04).BerLength(200, 2).Raw(payload);
    EXPECT_EQ(CryptoErrorOf([&] { (void)document.Load(TDesc::asn1_RSASSA_PSS_PARAMS_DESC, wide); }).second,
              TCode::seInvalidDataFormat);
}

TEST(Asn1ReaderTest, StartPositionSelectsTheDocument) {
    const TBytes bytes = Hex("FFFF3006020105020107");
    TWireloCryptoASN1Compiler document;
    ASSERT_TRUE(document.Load(TDesc::asn1_EC_SIGN_DESC, bytes, 2));
    EXPECT_EQ(ToHex(document.FindElement("S")->AsIntegerBytes()), "07");
    // Position 10 is the end of the ten octets: allowed, but it leaves an empty document, which is
    // refused. 11 lies past the end and raises.
    EXPECT_FALSE(document.Load(TDesc::asn1_EC_SIGN_DESC, bytes, 10));
    const auto error = CryptoErrorOf([&] { (void)document.Load(TDesc::asn1_EC_SIGN_DESC, bytes, 11); });
    EXPECT_EQ(error.first, "ASN.1 input stream position is out of bounds");
    EXPECT_EQ(error.second, TCode::seInternalError);
}

TEST(Asn1ReaderTest, StringsDecodeToUtf8) {
    TWireloCryptoASN1Compiler document;
    ASSERT_TRUE(document.Load(TDesc::asn1_STRING_DESC, Hex("30050C03E282AC")));
    // E2 82 AC is U+20AC, the same character the BMPString below holds as 20 AC, so both give the
    // same UTF-8.
    EXPECT_EQ(document.FindElement("Value")->AsUnicodeText(), "\xE2\x82\xAC");
    EXPECT_EQ(document.FindElement("Value")->DataType(), TWireloCryptoASN1DataType::dtUTF8String);
    ASSERT_TRUE(document.Load(TDesc::asn1_STRING_DESC, Hex("30041E0220AC")));
    EXPECT_EQ(document.FindElement("Value")->AsUnicodeText(), "\xE2\x82\xAC");
    // An 8-bit string is read as Latin-1.
    ASSERT_TRUE(document.Load(TDesc::asn1_STRING_DESC, Hex("30031401E9")));
    // E9 becomes U+00E9, which takes two octets in UTF-8.
    EXPECT_EQ(document.FindElement("Value")->AsUnicodeText(), "\xC3\xA9");
    ASSERT_TRUE(document.Load(TDesc::asn1_UNIVERSAL_STRING_DESC, Hex("300A1C080001F6000000004A")));
    // UniversalString has four octets a character: 0001F600 becomes the four octets F0 9F 98 80
    // and 0000004A a plain J.
    EXPECT_EQ(document.FindElement("Value")->AsUnicodeText(), "\xF0\x9F\x98\x80J");
}

// Days from 1899-12-30 of a civil date, for expected date-time values.
double DateValue(int year, int month, int day, int hour, int minute, int second) {
    // Zeroed so that the hour, minute and second stay 0 and timegm gives midnight; the time of day
    // is added apart.
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // timegm takes the fields as UTC whatever TZ is, so the expected values do not move with the
    // zone under test. 25569 is the days from 1899-12-30 to 1970-01-01; 1950-01-01 lies 7305 days
    // before that and gives 18264.
    const double days = double(timegm(&t)) / 86400.0 + 25569.0;
    // The time of day is a fraction of a day: 12:00:00 adds 0.5.
    return days + (hour * 3600 + minute * 60 + second) / 86400.0;
}

TBytes UtcTimeDocument(const std::string& text) {
    // For "491231235959Z", 13 characters, this gives 30 0F 17 0D and the text.
    return WireBuilder().Tlv(0x30, WireBuilder().Tlv(0x17, WireBuilder().Text(text)));
}

TEST(Asn1ReaderTest, UtcTimesCoverTheYears1950To2049) {
    ::quenvail::testsupport::ScopedEnv tz("TZ", std::string("UTC0"));
    tzset();
    TWireloCryptoASN1Compiler document;
    // Two-digit years split at 50: 49 is 2049, 50 is 1950 and 00 is 2000.
    ASSERT_TRUE(document.Load(TDesc::asn1_UTC_TIME_DESC, UtcTimeDocument("491231235959Z")));
    EXPECT_DOUBLE_EQ(document.FindElement("Value")->AsUtcDateTime(), DateValue(2049, 12, 31, 23, 59, 59));
    EXPECT_DOUBLE_EQ(document.FindElement("Value")->AsDateTime(), DateValue(2049, 12, 31, 23, 59, 59));
    ASSERT_TRUE(document.Load(TDesc::asn1_UTC_TIME_DESC, UtcTimeDocument("500101000000Z")));
    EXPECT_DOUBLE_EQ(document.FindElement("Value")->AsUtcDateTime(), DateValue(1950, 1, 1, 0, 0, 0));
    EXPECT_EQ(document.FindElement("Value")->AsUnicodeText(), "1950-01-01 00:00:00");
    // 2000 is a leap year although it divides by 100, because it divides by 400.
    ASSERT_TRUE(document.Load(TDesc::asn1_UTC_TIME_DESC, UtcTimeDocument("000229120000Z")));
    EXPECT_DOUBLE_EQ(document.FindElement("Value")->AsUtcDateTime(), DateValue(2000, 2, 29, 12, 0, 0));
}

TEST(Asn1ReaderTest, LocalReadingFollowsTheTimeZone) {
    struct ZoneCase {
        const char* tz;
        // Hours to add to UTC for local time. A TZ string counts the other way, west positive:
        // XST-5:30 is 5.5 hours ahead and YST8 is 8 hours behind.
        double hoursAhead;
    };
    for (const ZoneCase& zone : {ZoneCase{"UTC0", 0.0}, ZoneCase{"XST-5:30", 5.5}, ZoneCase{"YST8", -8.0}}) {
        SCOPED_TRACE(zone.tz);
        ::quenvail::testsupport::ScopedEnv tz("TZ", std::string(zone.tz));
        // The C library has to take up the changed TZ before the local reading below, again for
        // this zone.
        tzset();
        TWireloCryptoASN1Compiler document;
        ASSERT_TRUE(document.Load(TDesc::asn1_UTC_TIME_DESC, UtcTimeDocument("491231235959Z")));
        const TWireloCryptoLexemInfo& value = *document.FindElement("Value");
        const double utc = DateValue(2049, 12, 31, 23, 59, 59);
        EXPECT_DOUBLE_EQ(value.AsUtcDateTime(), utc);
        // For XST-5:30 the local value is 2050-01-01 05:29:59, already in the next year. The
        // tolerance of 1e-9 days is about 0.09 ms, wide enough for rounding and far below one
        // second.
        EXPECT_NEAR(value.AsDateTime(), utc + zone.hoursAhead / 24.0, 1e-9);
    }
    tzset();
}

}  // namespace
}  // namespace quenvail::crypto
