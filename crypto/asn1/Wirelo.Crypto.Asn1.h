#pragma once
// ASN.1 DER documents read against schemas of the library's own small language.
//
// A schema text compiles into a tree of elements (lexems); each description is compiled
// once per process and every document works on a private clone of it. Loading a document
// matches its DER bytes against the tree, records where each element's content lies and
// copies the content of every present leaf; the readers then turn one element's content
// into bytes, an integer magnitude, a dotted OID, a Boolean, text or a date-time.
// Read takes bytes from outside and answers every fault with a typed result; Load, for
// callers that want the older contract, answers false for a structural mismatch and
// raises EWireloCryptoError for an encoding error.

#include "crypto/Wirelo.Crypto.Types.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.Result.h"
#include "platform/rtl/Rtl.DateTime.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::crypto {

// The kinds of element; the order is that of the type table (keyword, tag byte).
enum class TWireloCryptoASN1DataType : uint8_t {
    dtAny = 0,
    dtImplicitArray = 1,
    dtChoice = 2,
    dtSimpleChoice = 3,
    dtBoolean = 4,
    dtInteger = 5,
    dtBit = 6,
    dtOctetString = 7,
    dtNull = 8,
    dtObjectIdentifier = 9,
    dtEnumerated = 10,
    dtUTF8String = 11,
    dtNumericString = 12,
    dtPrintableString = 13,
    dtTeletexString = 14,
    dtVideotexString = 15,
    dtIA5String = 16,
    dtGraphicString = 17,
    dtVisibleString = 18,
    dtGeneralString = 19,
    dtUniversalString = 20,
    dtBMPString = 21,
    dtUTCTime = 22,
    dtGeneralizedTime = 23,
    dtSequence = 24,
    dtSet = 25,
};
inline constexpr std::size_t Asn1DataTypeCount = 26;

// The stored schemas.
enum class TWireloCryptoASN1Description : uint8_t {
    asn1_CERTIFICATE_DESC = 0,
    asn1_EC_SIGN_DESC = 1,
    asn1_RSA_PUBLIC_KEY_PKCS1_DESC = 2,
    asn1_RSA_PRIVATE_KEY_PKCS1_DESC = 3,
    asn1_RSASSA_PSS_PARAMS_DESC = 4,
    asn1_ENUMERATED_DESC = 5,
    asn1_UNIVERSAL_STRING_DESC = 6,
    asn1_UTC_TIME_DESC = 7,
    asn1_STRING_DESC = 8,
    asn1_COMPLEX_CHOICE_DESC = 9,
    asn1_PREDEFINED_ARRAY_DESC = 10,
    asn1_WRAPPED_CHOICE_DESC = 11,
};
inline constexpr std::size_t Asn1DescriptionCount = 12;

// Element flags (bit values of Flags()).
enum class TWireloCryptoLexemFlag : uint8_t {
    lfRawTlv = 0x01,    // the value is a whole TLV (ANY with a non-universal tag)
    lfEmpty = 0x02,     // no value; set when the element is created
    lfImplicit = 0x04,
    lfOptional = 0x08,
    lfLoaded = 0x20,    // content copied into the element
    lfModified = 0x40,  // changed by SelectChoice or SetItemCount (and every ancestor)
};

// A set of data types, bit n for the type of value n.
using TWireloCryptoASN1TypeSet = uint32_t;
constexpr TWireloCryptoASN1TypeSet Asn1TypeBit(TWireloCryptoASN1DataType type) {
    return TWireloCryptoASN1TypeSet(1) << static_cast<unsigned>(type);
}

// The schema keyword and tag byte of a type.
std::string_view Asn1Keyword(TWireloCryptoASN1DataType type);
uint8_t Asn1TagByteOf(TWireloCryptoASN1DataType type);
// The first table row whose keyword equals the word (case-sensitive), or whose tag byte
// equals the identifier octet; seInvalidDataFormat when none does.
TWireloCryptoASN1DataType TypeFromKeyword(std::string_view word);
TWireloCryptoASN1DataType TypeFromTag(uint8_t identifier);
// The type of the identifier octet without raising; false when no row has it.
[[nodiscard]] bool TypeOfTag(uint8_t identifier, TWireloCryptoASN1DataType& type);

// seElementNotFound with "ASN.1 element '<name>' was not found".
[[noreturn]] void RaiseAsn1ElementNotFound(std::string_view name);

class TWireloCryptoComplexLexemInfo;
class TWireloCryptoRootLexemInfo;
namespace asn1detail {
struct TLexemAccess;
}

// One element of a schema or document tree.
class TWireloCryptoLexemInfo {
public:
    TWireloCryptoLexemInfo();
    TWireloCryptoLexemInfo(const TWireloCryptoLexemInfo&) = delete;
    TWireloCryptoLexemInfo& operator=(const TWireloCryptoLexemInfo&) = delete;
    // Zero-fills the loaded value.
    virtual ~TWireloCryptoLexemInfo();

    const std::string& Name() const { return name_; }
    // The current type: for ANY and a simple CHOICE the type found in the document.
    TWireloCryptoASN1DataType DataType() const { return dataType_; }
    // The type as compiled.
    TWireloCryptoASN1DataType DeclaredType() const { return declaredType_; }
    // The identifier octet the element expects (FF for ANY, 3F for no tag of its own).
    uint8_t TagByte() const { return tagByte_; }
    uint8_t Flags() const { return flags_; }
    bool HasFlag(TWireloCryptoLexemFlag flag) const { return (flags_ & static_cast<uint8_t>(flag)) != 0; }
    bool IsEmpty() const { return HasFlag(TWireloCryptoLexemFlag::lfEmpty); }
    // The alternatives' types of a simple CHOICE; empty otherwise.
    TWireloCryptoASN1TypeSet AllowedTypes() const { return allowedTypes_; }
    // The owning element (a repetition's is its array element); nullptr at the top.
    TWireloCryptoLexemInfo* Parent() const { return parent_; }

    // Where the element lies in the document: its first identifier octet, the identifier
    // and length octets in front of the content (both headers for an explicit tag; 0 for
    // a whole TLV), and the content length.
    int64_t Offset() const { return offset_; }
    int32_t HeaderLength() const { return headerLength_; }
    int64_t Size() const { return size_; }
    // The loaded copy of the content (empty until loaded).
    const TBytes& Data() const { return data_; }

    // Repetitions of an array element; none for other elements. GetItem raises
    // seInvalidInputArgs without a list of repetitions, the list's range error for an
    // index past its end.
    virtual std::size_t GetItemCount() const;
    virtual TWireloCryptoLexemInfo& GetItem(std::size_t index) const;
    // Array elements only (seCannotConvert for others): below 1 drops every repetition;
    // otherwise repetitions are removed from the end or cloned from the element itself.
    virtual void SetItemCount(int64_t count);
    // Copies the value location, types, name, tag byte, flags and allowed types (and, in
    // the subclasses, the selection and fixed OID) into dest.
    virtual void AssignTo(TWireloCryptoLexemInfo& dest) const;
    // A deep copy of the element and its children (not its repetitions), of the element's
    // own class; the copy's Parent is the element it was cloned from.
    std::unique_ptr<TWireloCryptoLexemInfo> Clone() const;
    // The named element below this one (ASCII case ignored); seElementNotFound with
    // "ASN.1 element '<name>' was not found" when there is none.
    TWireloCryptoLexemInfo& FindElement(std::string_view name);
    // The same, nullptr when there is none.
    TWireloCryptoLexemInfo* Lookup(std::string_view name) { return Search(name); }
    // A CHOICE with a selection gives its alternative; anything else gives itself.
    virtual TWireloCryptoLexemInfo& Resolve();
    // Selects a CHOICE alternative by name; seInvalidInputArgs on other elements.
    virtual void SelectChoice(std::string_view name);

    // Value readers; the element must belong to a loaded document (seInvalidInputArgs).
    // All content bytes; for a BIT STRING without its unused-bits octet.
    TBytes AsBytes() const;
    // The unsigned big-endian magnitude of a non-negative INTEGER (zero gives one 00).
    TBytes AsIntegerBytes() const;
    // Dotted decimal text of an OBJECT IDENTIFIER.
    std::string AsOid() const;
    bool AsBoolean() const;
    // The value as UTF-8 text (strings decoded, numbers and bit strings in hexadecimal).
    std::string AsUnicodeText() const;
    // A UTCTime or GeneralizedTime as the computer's local date-time of that instant.
    rtl::TDateTime AsDateTime() const;
    // The same instant as a UTC date-time (no time-zone conversion).
    rtl::TDateTime AsUtcDateTime() const;

protected:
    // A fresh element of this element's own class.
    virtual std::unique_ptr<TWireloCryptoLexemInfo> NewInstance() const;
    // Complex elements clone their children into dest.
    virtual void CloneChildrenInto(TWireloCryptoLexemInfo& dest) const;
    // The element of that name below this one, or nullptr.
    virtual TWireloCryptoLexemInfo* Search(std::string_view name);
    std::unique_ptr<TWireloCryptoLexemInfo> CloneInto(std::unique_ptr<TWireloCryptoLexemInfo> fresh) const;
    // Sets the bits on this element and on every ancestor.
    void SetFlagUpwards(TWireloCryptoLexemFlag flag);
    void ClearFlagUpwards(TWireloCryptoLexemFlag flag);

private:
    friend struct asn1detail::TLexemAccess;
    friend class TWireloCryptoComplexLexemInfo;
    friend class TWireloCryptoArrayLexemInfo;

    TBytes data_;
    int64_t offset_ = 0;
    int64_t size_ = 0;
    int32_t headerLength_ = 0;
    TWireloCryptoASN1DataType dataType_ = TWireloCryptoASN1DataType::dtAny;
    TWireloCryptoASN1DataType declaredType_ = TWireloCryptoASN1DataType::dtAny;
    TWireloCryptoLexemInfo* parent_ = nullptr;
    std::string name_;
    uint8_t flags_ = static_cast<uint8_t>(TWireloCryptoLexemFlag::lfEmpty);
    TWireloCryptoASN1TypeSet allowedTypes_ = 0;
    uint8_t tagByte_ = 0;
};

// An OBJECT IDENTIFIER element; FixedValue is the dotted OID the schema demands, if any.
class TWireloCryptoOidLexemInfo : public TWireloCryptoLexemInfo {
public:
    const std::string& FixedValue() const { return fixedValue_; }
    void AssignTo(TWireloCryptoLexemInfo& dest) const override;

protected:
    std::unique_ptr<TWireloCryptoLexemInfo> NewInstance() const override;

private:
    friend struct asn1detail::TLexemAccess;
    std::string fixedValue_;
};

// An element with children: SEQ, SET, CHOICE, ANY, BIT, OCTSTR, ARRAY.
class TWireloCryptoComplexLexemInfo : public TWireloCryptoLexemInfo {
public:
    TWireloCryptoComplexLexemInfo() = default;

    std::size_t ChildCount() const { return children_.size(); }
    TWireloCryptoLexemInfo& Child(std::size_t index) const;
    const std::vector<std::unique_ptr<TWireloCryptoLexemInfo>>& Children() const { return children_; }
    // The chosen alternative of a CHOICE, -1 until one is chosen.
    int32_t SelectedIndex() const { return selectedIndex_; }

    void AssignTo(TWireloCryptoLexemInfo& dest) const override;
    TWireloCryptoLexemInfo& Resolve() override;
    // The first alternative of that name (ASCII case ignored); seInvalidInputArgs when the
    // element is no dtChoice or no alternative has the name. Clears lfEmpty and sets
    // lfModified upwards.
    void SelectChoice(std::string_view name) override;

protected:
    std::unique_ptr<TWireloCryptoLexemInfo> NewInstance() const override;
    void CloneChildrenInto(TWireloCryptoLexemInfo& dest) const override;
    TWireloCryptoLexemInfo* Search(std::string_view name) override;

private:
    friend struct asn1detail::TLexemAccess;
    std::vector<std::unique_ptr<TWireloCryptoLexemInfo>> children_;
    int32_t selectedIndex_ = -1;
};

// A repeated element (SEQ[], SET[], ARRAY): Children are the template of one repetition,
// the parsed repetitions are its items.
class TWireloCryptoArrayLexemInfo : public TWireloCryptoComplexLexemInfo {
public:
    std::size_t GetItemCount() const override;
    TWireloCryptoLexemInfo& GetItem(std::size_t index) const override;
    void SetItemCount(int64_t count) override;
    bool HasItemList() const { return items_ != nullptr; }

protected:
    std::unique_ptr<TWireloCryptoLexemInfo> NewInstance() const override;
    TWireloCryptoLexemInfo* Search(std::string_view name) override;

private:
    friend struct asn1detail::TLexemAccess;
    std::unique_ptr<TWireloCryptoObjectList<TWireloCryptoLexemInfo>> items_;
};

// The root of a compiled schema; in a document it also knows the document bytes.
class TWireloCryptoRootLexemInfo : public TWireloCryptoArrayLexemInfo {
public:
    // The document bytes (not owned); empty for a bare schema tree.
    std::span<const uint8_t> Source() const { return source_; }
    bool HasSource() const { return hasSource_; }

protected:
    std::unique_ptr<TWireloCryptoLexemInfo> NewInstance() const override;
    TWireloCryptoLexemInfo* Search(std::string_view name) override;

private:
    friend struct asn1detail::TLexemAccess;
    std::span<const uint8_t> source_;
    bool hasSource_ = false;
};

// The stored text of a description.
std::string_view Asn1SchemaText(TWireloCryptoASN1Description description);
// Compiles a schema text into a new root; seInvalidDataFormat for a malformed text, the
// integer conversion error (rtl::EConvertError) for a tag that is not a number.
std::unique_ptr<TWireloCryptoRootLexemInfo> CompileAsn1Schema(std::string_view text);

// One loaded document: the tree and a private copy of the bytes (zero-filled on release).
class TWireloCryptoASN1Compiler {
public:
    TWireloCryptoASN1Compiler();
    TWireloCryptoASN1Compiler(const TWireloCryptoASN1Compiler&) = delete;
    TWireloCryptoASN1Compiler& operator=(const TWireloCryptoASN1Compiler&) = delete;
    ~TWireloCryptoASN1Compiler();

    // Copies the bytes and matches them against the description's schema, raising for no
    // input; offsets in the result count from the first byte. A failed read leaves a tree
    // that must not be read.
    [[nodiscard]] TWireloCryptoAsn1ReadResult Read(TWireloCryptoASN1Description description,
                                                   std::span<const uint8_t> bytes);
    // Read of bytes[start..]: false for a structural mismatch or trailing bytes; other
    // failures raise their Asn1ReadError. A start past the end raises "ASN.1 input stream
    // position is out of bounds".
    [[nodiscard]] bool Load(TWireloCryptoASN1Description description, const TBytes& bytes, uint64_t start = 0);
    // The bare schema tree of the description, with no document bytes.
    void LoadSchema(TWireloCryptoASN1Description description);
    // nullptr without a root; else the element (raises when missing), resolved.
    TWireloCryptoLexemInfo* FindElement(std::string_view name);
    // The element, resolved, or nullptr without a root or when the schema has no such name.
    TWireloCryptoLexemInfo* Lookup(std::string_view name);
    TWireloCryptoRootLexemInfo* Root() const { return root_.get(); }

private:
    void Release();

    std::unique_ptr<TWireloCryptoRootLexemInfo> root_;
    std::unique_ptr<TBytes> bytes_;
};

namespace testhooks {
// How often the description's schema was compiled into the process-wide cache.
uint64_t Asn1SchemaCompileCount(TWireloCryptoASN1Description description);
// Empties the cache (documents keep their own clones), so a test starts from nothing.
void ClearAsn1SchemaCache();
}  // namespace testhooks

}  // namespace quenvail::crypto
