// The schema language: the type table, the stored schema texts, the compiler and the
// process-wide cache of compiled schemas.

#include "crypto/asn1/Wirelo.Crypto.Asn1.h"

#include "crypto/asn1/Wirelo.Crypto.Asn1.Access.h"
#include "platform/rtl/Rtl.IntParse.h"

#include <array>
#include <mutex>
#include <utility>

namespace quenvail::crypto {

namespace {

using asn1detail::TLexemAccess;
using TDT = TWireloCryptoASN1DataType;

// One row of the type table: the complete identifier octet of a type, constructed bit included
// (SEQ is 0x30, not 0x10), and its word in the schema language. ANY, ARRAY and the two CHOICE rows
// have no identifier of their own and share 0x3F.
struct TClassInfo {
    uint8_t tagByte;
    std::string_view keyword;
};

// Indexed by the data type.
constexpr std::array<TClassInfo, Asn1DataTypeCount> ClassInfo = {{
    {0x3F, "ANY"},          {0x3F, "ARRAY"},        {0x3F, "CHOICE"},       {0x3F, "CHOICE"},
    {0x01, "BOOL"},         {0x02, "INT"},          {0x03, "BIT"},          {0x04, "OCTSTR"},
    {0x05, "NULL"},         {0x06, "OID"},          {0x0A, "ENUM"},         {0x0C, "UTF8STR"},
    {0x12, "NUMERICSTR"},   {0x13, "PRINTABLESTR"}, {0x14, "TELETEXSTR"},   {0x15, "VIDEOTEXSTR"},
    {0x16, "IA5STR"},       {0x19, "GRAPHICSTR"},   {0x1A, "VISIBLESTR"},   {0x1B, "GENERALSTR"},
    {0x1C, "UNIVERSALSTR"}, {0x1E, "BMPSTR"},       {0x17, "UTCTIME"},      {0x18, "GENTIME"},
    {0x30, "SEQ"},          {0x31, "SET"},
}};

// Indexed by the description; stored exactly as the schemas are written.
constexpr std::array<std::string_view, Asn1DescriptionCount> SchemaTexts = {{
    R"(SEQ {"TBSCertificate" SEQ {"Version" OPTIONAL [0] INT,"SerialNumber" INT,"Signature" SEQ {"TbsSignatureAlgorithm" OID, "TbsSignatureParameters" OPTIONAL ANY},"Issuer" SEQ[] {"Attrs" SET[] {"Attr" SEQ {"AttrType" OID, "AttrValue" ANY}}},"Validity" SEQ {"NotBefore" CHOICE {UTCTIME, GENTIME}, "NotAfter" CHOICE {UTCTIME, GENTIME}},"Subject" SEQ[] {"Attrs" SET[] {"Attr" SEQ {"AttrType" OID, "AttrValue" ANY}}},"SubjectPublicKeyInfo" SEQ {"Algorithm" SEQ {"PublicKeyAlgorithm" OID, "PublicKeyParameters" OPTIONAL ANY}, "SubjectPublicKey" BIT},"IssuerUniqueID" OPTIONAL [1] IMPLICIT BIT,"SubjectUniqueID" OPTIONAL [2] IMPLICIT BIT,"Extensions" OPTIONAL [3] SEQ[] {SEQ {"ExtnID" OID, "Critical" OPTIONAL BOOL, "ExtnValue" OCTSTR}}},"SignatureAlgorithm" SEQ {"OuterSignatureAlgorithm" OID, "OuterSignatureParameters" OPTIONAL ANY},"SignatureValue" BIT})",
    R"(SEQ {"R" INT, "S" INT})",
    R"(SEQ {"PubMod" INT, "PubExp" INT})",
    R"(SEQ {"Version" INT, "PubMod" INT, "PubExp" INT, "D" INT, "P" INT, "Q" INT, "DP" INT, "DQ" INT, "U" INT})",
    R"(SEQ {"PssHashAlgorithm" OPTIONAL [0] SEQ {"PssHashOid" OID, "PssHashParameters" OPTIONAL ANY},"PssMaskGenAlgorithm" OPTIONAL [1] SEQ {"PssMaskGenOid" OID, "PssMaskGenParameters" OPTIONAL SEQ {"PssMaskHashOid" OID, "PssMaskHashParameters" OPTIONAL ANY}},"PssSaltLength" OPTIONAL [2] INT,"PssTrailerField" OPTIONAL [3] INT})",
    R"(SEQ {"Value" ENUM})",
    R"(SEQ {"Value" UNIVERSALSTR})",
    R"(SEQ {"Value" UTCTIME})",
    R"(SEQ {"Value" CHOICE {UTF8STR, NUMERICSTR, PRINTABLESTR, TELETEXSTR, VIDEOTEXSTR, IA5STR, GRAPHICSTR, VISIBLESTR, GENERALSTR, BMPSTR}})",
    R"(SEQ {"Value" CHOICE {"NullValue" NULL, "EmptyValue" SEQ {"OptionalNumber" OPTIONAL INT}, "IntegerValue" INT, "OpaqueValue" ANY}})",
    R"("Items" SEQ[] {"First" INT, "Second" INT})",
    R"(SEQ {"Value" [0] CHOICE {"IntegerValue" INT, "OpaqueValue" ANY}})",
}};

// Declared noreturn so that the searches and lookups below can end in it without returning a
// value. Every syntax error in a schema gives this one error, without a position.
[[noreturn]] void InvalidFormat() { throw EWireloCryptoError(TWireloCryptoErrorCode::seInvalidDataFormat); }

// The types that may carry a brace body. For BIT and OCTSTR the body describes DER nested inside
// the value, which the reader parses only when the element has children.
bool HasBodyKind(TDT t) {
    return t == TDT::dtImplicitArray || t == TDT::dtChoice || t == TDT::dtBit || t == TDT::dtOctetString ||
           t == TDT::dtSequence || t == TDT::dtSet;
}

// ANY takes no body but still gets the complex class. Each type in HasBodyKind must stay covered
// here, because CompileElement casts an element with a body to the complex class unchecked.
bool IsComplexKind(TDT t) { return t == TDT::dtAny || HasBodyKind(t); }

// The types a CHOICE may hold and still be simple: Boolean, integer, null, and the
// enumerated, string and time types.
bool IsSimpleAlternative(TDT t) {
    // The range test leans on the order of the data types: ENUM through GENTIME are adjacent in
    // ClassInfo. A type inserted between them would count as simple too.
    return t == TDT::dtBoolean || t == TDT::dtInteger || t == TDT::dtNull ||
           (t >= TDT::dtEnumerated && t <= TDT::dtGeneralizedTime);
}

// A new element of the class its type and array mark call for, appended to parent.
TWireloCryptoLexemInfo& AddChild(TWireloCryptoComplexLexemInfo& parent, TDT type, bool arrayMark) {
    std::unique_ptr<TWireloCryptoLexemInfo> child;
    // The array mark is tested first, so a marked element gets the array class whatever its type;
    // the reader recognises repetitions by that class, not by the data type.
    if (arrayMark)
        child = std::make_unique<TWireloCryptoArrayLexemInfo>();
    else if (IsComplexKind(type))
        child = std::make_unique<TWireloCryptoComplexLexemInfo>();
    else if (type == TDT::dtObjectIdentifier)
        child = std::make_unique<TWireloCryptoOidLexemInfo>();
    else
        child = std::make_unique<TWireloCryptoLexemInfo>();
    TLexemAccess::DataType(*child) = type;
    TLexemAccess::DeclaredType(*child) = type;
    TLexemAccess::Parent(*child) = &parent;
    auto& children = TLexemAccess::Children(parent);
    children.push_back(std::move(child));
    return *children.back();
}

// A CHOICE whose alternatives are all plain universal types becomes one element that takes
// whichever of those types the document holds.
void MakeSimpleChoiceIfPlain(TWireloCryptoComplexLexemInfo& parent, TWireloCryptoComplexLexemInfo& choice) {
    // Collects the permitted types as a bit set, which the reader tests against the type it finds.
    // CHOICE {UTCTIME, GENTIME} ends with two bits set; the CHOICE with "EmptyValue" SEQ returns
    // at that alternative and keeps its children.
    TWireloCryptoASN1TypeSet allowed = 0;
    for (const auto& alternative : choice.Children()) {
        if (!IsSimpleAlternative(alternative->DataType()) || alternative->HasFlag(TWireloCryptoLexemFlag::lfImplicit))
            return;
        allowed |= Asn1TypeBit(alternative->DataType());
    }
    auto simple = std::make_unique<TWireloCryptoLexemInfo>();
    // The fields below are set after AssignTo, so that nothing it copies from the complex choice
    // can replace them.
    choice.AssignTo(*simple);
    TLexemAccess::AllowedTypes(*simple) = allowed;
    TLexemAccess::DataType(*simple) = TDT::dtSimpleChoice;
    TLexemAccess::DeclaredType(*simple) = TDT::dtSimpleChoice;
    TLexemAccess::Parent(*simple) = &parent;
    // Needs the choice to be the last child of parent. That holds because its body added children
    // only to the choice itself. References to the old choice are dead from here on.
    TLexemAccess::Children(parent).back() = std::move(simple);  // frees the complex choice
}

// A recursive descent over one text. The cursor pos_ and the limit end_ form the window being
// compiled; a nested body narrows that window and CompileElement puts it back. The text is only
// viewed, so it must outlive the compiler.
class TSchemaCompiler {
public:
    explicit TSchemaCompiler(std::string_view text) : text_(text) {}

    // Compiles text_[from, to) into children of parent.
    void CompileBody(std::size_t from, std::size_t to, TWireloCryptoComplexLexemInfo& parent, bool endsAtBrace) {
        pos_ = from;
        end_ = to;
        // Commas count as blanks, so they separate elements for the eye only. The loop cannot
        // stall: CompileElement either moves pos_ past a keyword or throws, since an empty word
        // matches no row of the table.
        while (true) {
            while (pos_ < end_ && (text_[pos_] == ' ' || text_[pos_] == ',')) ++pos_;
            if (pos_ >= end_ || (endsAtBrace && text_[pos_] == '}')) return;
            CompileElement(parent);
        }
    }

private:
    // False at the end of the window, so callers can test for a character without checking the
    // limit first.
    bool At(char c) const { return pos_ < end_ && text_[pos_] == c; }
    void SkipSpaces() {
        while (At(' ')) ++pos_;
    }
    // Looks for no word boundary after the match. This works because no type keyword starts with
    // OPTIONAL or IMPLICIT. The subtraction is unsigned and relies on pos_ never passing end_.
    bool TakeWord(std::string_view word) {
        if (end_ - pos_ < word.size() || text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    std::size_t Find(char c, std::size_t from) const {
        for (std::size_t i = from; i < end_; ++i)
            if (text_[i] == c) return i;
        InvalidFormat();
    }
    // The closing brace that matches the opening brace at open.
    std::size_t MatchingBrace(std::size_t open) const {
        // The text at open must be an opening brace, or the first decrement would wrap. For "{INT,
        // SEQ {INT}}" the depth runs 1, 2, 1, 0 and the last brace is returned. Braces inside
        // quoted names are counted as well, so names should hold none.
        std::size_t depth = 0;
        for (std::size_t i = open; i < end_; ++i) {
            if (text_[i] == '{') ++depth;
            if (text_[i] == '}' && --depth == 0) return i;
        }
        InvalidFormat();
    }

    // Reads one element in fixed order: "name", OPTIONAL, [n], IMPLICIT, keyword, [], then a
    // {body} or an OID's (value). Only the keyword is required. The parts are gathered in locals
    // first because the tag byte depends on several of them together.
    void CompileElement(TWireloCryptoComplexLexemInfo& parent) {
        std::string name;
        if (At('"')) {
            const std::size_t close = Find('"', pos_ + 1);
            name.assign(text_.substr(pos_ + 1, close - pos_ - 1));
            pos_ = close + 1;
        }
        SkipSpaces();
        const bool optional = TakeWord("OPTIONAL");
        SkipSpaces();
        bool tagged = false;
        int32_t tagNumber = 0;
        if (At('[')) {
            const std::size_t close = Find(']', pos_ + 1);
            tagNumber = rtl::StrToInt(text_.substr(pos_ + 1, close - pos_ - 1));
            // Single-octet context tags only.
            if (tagNumber < 0 || tagNumber > 30) InvalidFormat();
            tagged = true;
            pos_ = close + 1;
        }
        SkipSpaces();
        const bool implicit = TakeWord("IMPLICIT");
        SkipSpaces();
        const std::size_t wordStart = pos_;
        // Stops at the first character that is neither a digit nor a capital, so "SEQ[]" yields
        // SEQ and leaves the brackets for the array mark.
        while (pos_ < end_ && ((text_[pos_] >= '0' && text_[pos_] <= '9') || (text_[pos_] >= 'A' && text_[pos_] <= 'Z')))
            ++pos_;
        const TDT type = TypeFromKeyword(text_.substr(wordStart, pos_ - wordStart));
        SkipSpaces();
        bool arrayMark = false;
        // A bracket before the keyword is a tag, one after it is the array mark. The mark must be
        // exactly "[]"; a space between the brackets is refused.
        if (At('[')) {
            if (!(pos_ + 1 < end_ && text_[pos_ + 1] == ']')) InvalidFormat();
            arrayMark = true;
            pos_ += 2;
        }
        SkipSpaces();
        std::size_t bodyOpen = 0, bodyClose = 0;
        bool hasBody = false;
        std::string fixedValue;
        bool hasFixedValue = false;
        // Only the extent of the body is noted here and the cursor moved past it. Its compilation
        // waits until the element exists, since the children are attached to it. CHOICE, SEQ and
        // SET must have a body; the other kinds may go without.
        if (HasBodyKind(type)) {
            if (At('{')) {
                bodyOpen = pos_;
                bodyClose = MatchingBrace(pos_);
                hasBody = true;
                pos_ = bodyClose + 1;
            } else if (type == TDT::dtChoice || type == TDT::dtSequence || type == TDT::dtSet) {
                InvalidFormat();
            }
        } else if (type == TDT::dtObjectIdentifier && At('(')) {
            const std::size_t close = Find(')', pos_ + 1);
            // Kept character for character. The reader compares it with the text of the OID it
            // decodes, so a stray space would keep the two from ever matching.
            fixedValue.assign(text_.substr(pos_ + 1, close - pos_ - 1));
            hasFixedValue = true;
            pos_ = close + 1;
        }

        // IMPLICIT puts the tag in place of the type's own identifier, so it needs a tag to use
        // and a type that has an identifier to replace.
        if (implicit && (!tagged || type == TDT::dtAny || type == TDT::dtImplicitArray || type == TDT::dtChoice))
            InvalidFormat();
        // An untagged CHOICE keeps 0x3F, whose two top bits are clear; the reader takes that as
        // having no tag of its own to unwrap. ANY is matched by its data type instead.
        uint8_t tagByte = type == TDT::dtAny ? 0xFF : Asn1TagByteOf(type);
        if (tagged) {
            // An explicit tag wraps a whole element and is therefore constructed; an implicit one
            // keeps the form of the type it replaces. [3] SEQ[] gives 3 + 0xA0 = 0xA3, and [1]
            // IMPLICIT BIT gives 1 + 0x80 = 0x81.
            const bool constructed = !implicit || type == TDT::dtImplicitArray || type == TDT::dtSequence || type == TDT::dtSet;
            tagByte = static_cast<uint8_t>(tagNumber + (constructed ? 0xA0 : 0x80));
        }

        TWireloCryptoLexemInfo& element = AddChild(parent, type, arrayMark);
        TLexemAccess::Name(element) = std::move(name);
        TLexemAccess::TagByte(element) = tagByte;
        TLexemAccess::SetFlag(element, TWireloCryptoLexemFlag::lfImplicit, implicit);
        TLexemAccess::SetFlag(element, TWireloCryptoLexemFlag::lfOptional, optional);

        if (hasBody) {
            auto& complex = static_cast<TWireloCryptoComplexLexemInfo&>(element);
            // CompileBody overwrites both ends of the window. Without restoring them, end_ would
            // stay at the closing brace and the siblings after this element would be dropped
            // silently.
            const std::size_t resumeAt = pos_, resumeEnd = end_;
            CompileBody(bodyOpen + 1, bodyClose, complex, type != TDT::dtImplicitArray);
            pos_ = resumeAt;
            end_ = resumeEnd;
            // May free the object that element and complex refer to. Neither may be used
            // afterwards for a CHOICE; the steps below run only for NULL and OID. A marked CHOICE
            // is left alone because it must remain an array element.
            if (type == TDT::dtChoice && !arrayMark) MakeSimpleChoiceIfPlain(parent, complex);
        }
        // A NULL has no content to be given later, so it is not left marked as empty.
        if (type == TDT::dtNull) TLexemAccess::SetFlag(element, TWireloCryptoLexemFlag::lfEmpty, false);
        // A fixed OID has its value as soon as the schema is compiled, so its empty mark goes too.
        if (hasFixedValue) {
            TLexemAccess::FixedValue(static_cast<TWireloCryptoOidLexemInfo&>(element)) = std::move(fixedValue);
            TLexemAccess::ClearFlagUpwards(element, TWireloCryptoLexemFlag::lfEmpty);
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// One compiled root per description, filled on first use under the lock.
struct TSchemaCache {
    // Guards both arrays. SchemaClone and the two test hooks hold it for as long as they touch
    // them.
    std::mutex lock;
    std::array<std::unique_ptr<TWireloCryptoRootLexemInfo>, Asn1DescriptionCount> roots;
    // Successful compilations per description; a failed one throws before it is counted.
    std::array<uint64_t, Asn1DescriptionCount> compiles{};
};

TSchemaCache& Cache() {
    // Built on the first call, which the language makes safe between threads, so use during static
    // initialisation finds it ready.
    static TSchemaCache cache;
    return cache;
}

std::size_t DescriptionIndex(TWireloCryptoASN1Description description) {
    // The check comes before any indexing because the arrays are read with the unchecked
    // operator[]. A negative value would convert to a huge index and be refused as well.
    const auto index = static_cast<std::size_t>(description);
    if (index >= Asn1DescriptionCount) throw EWireloCryptoError(TWireloCryptoErrorCode::seInvalidInputArgs);
    return index;
}

}  // namespace

std::string_view Asn1Keyword(TWireloCryptoASN1DataType type) {
    // Unlike DescriptionIndex, at() answers a value outside the table with std::out_of_range.
    return ClassInfo.at(static_cast<std::size_t>(type)).keyword;
}

uint8_t Asn1TagByteOf(TWireloCryptoASN1DataType type) { return ClassInfo.at(static_cast<std::size_t>(type)).tagByte; }

TWireloCryptoASN1DataType TypeFromKeyword(std::string_view word) {
    // The lowest index wins. Two rows read CHOICE, so the second is never produced from text; a
    // simple choice arises only in MakeSimpleChoiceIfPlain.
    for (std::size_t i = 0; i < ClassInfo.size(); ++i)
        if (ClassInfo[i].keyword == word) return static_cast<TDT>(i);
    InvalidFormat();
}

// Compares the whole octet, so the constructed form of a string, such as 0x24 for OCTSTR, finds no
// row. On false, type is left untouched; the reader records the failure itself instead of catching
// an error.
bool TypeOfTag(uint8_t identifier, TWireloCryptoASN1DataType& type) {
    for (std::size_t i = 0; i < ClassInfo.size(); ++i) {
        if (ClassInfo[i].tagByte != identifier) continue;
        type = static_cast<TDT>(i);
        return true;
    }
    return false;
}

TWireloCryptoASN1DataType TypeFromTag(uint8_t identifier) {
    TDT type = TDT::dtAny;
    if (!TypeOfTag(identifier, type)) InvalidFormat();
    return type;
}

std::string_view Asn1SchemaText(TWireloCryptoASN1Description description) {
    return SchemaTexts[DescriptionIndex(description)];
}

std::unique_ptr<TWireloCryptoRootLexemInfo> CompileAsn1Schema(std::string_view text) {
    auto root = std::make_unique<TWireloCryptoRootLexemInfo>();
    // The top-level elements become children of the root. Without a closing brace to expect, a
    // stray one reaches CompileElement and is refused. If compilation throws, the partial tree is
    // freed with root.
    TSchemaCompiler(text).CompileBody(0, text.size(), *root, false);
    return root;
}

namespace asn1detail {

// Hands each caller a tree of its own, because the reader writes offsets, sizes, resolved types,
// flags and data into it. The cached root must stay as compiled.
std::unique_ptr<TWireloCryptoRootLexemInfo> SchemaClone(TWireloCryptoASN1Description description) {
    const std::size_t index = DescriptionIndex(description);
    TSchemaCache& cache = Cache();
    std::unique_ptr<TWireloCryptoLexemInfo> copy;
    {
        // Held through compilation, so threads that ask for the same schema at once compile it
        // only once; the later ones find the slot filled.
        std::lock_guard<std::mutex> guard(cache.lock);
        if (!cache.roots[index]) {
            // Stored only once compiled in full: a failure leaves the slot empty.
            cache.roots[index] = CompileAsn1Schema(SchemaTexts[index]);
            ++cache.compiles[index];
        }
        // Copied while the lock is still held, since ClearAsn1SchemaCache could otherwise free the
        // root in the middle of the copy.
        copy = cache.roots[index]->Clone();
    }
    // Clone returns the base type. The cast relies on the copy of a root being a root, and
    // release() passes ownership on without a gap.
    auto root = std::unique_ptr<TWireloCryptoRootLexemInfo>(static_cast<TWireloCryptoRootLexemInfo*>(copy.release()));
    TLexemAccess::Parent(*root) = nullptr;
    return root;
}

}  // namespace asn1detail

namespace testhooks {

uint64_t Asn1SchemaCompileCount(TWireloCryptoASN1Description description) {
    const std::size_t index = DescriptionIndex(description);
    std::lock_guard<std::mutex> guard(Cache().lock);
    return Cache().compiles[index];
}

void ClearAsn1SchemaCache() {
    std::lock_guard<std::mutex> guard(Cache().lock);
    // Frees only the cached roots; trees given out by SchemaClone belong to their callers. With
    // the counts at zero, the next use of a schema compiles it again and brings its count to 1.
    for (auto& root : Cache().roots) root.reset();
    Cache().compiles.fill(0);
}

}  // namespace testhooks

}  // namespace quenvail::crypto
