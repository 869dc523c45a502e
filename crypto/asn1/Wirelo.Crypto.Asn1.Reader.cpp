// The DER reader: a document's bytes matched against its schema tree, every identifier
// and length checked by the distinguished rules, then the present values copied out.

#include "crypto/asn1/Wirelo.Crypto.Asn1.h"

#include "crypto/Wirelo.Crypto.Consts.h"
#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.Access.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.Der.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.Text.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.Values.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace quenvail::crypto {

namespace {

using asn1detail::ReadHeader;
using asn1detail::THeader;
using asn1detail::TAsn1Source;
using asn1detail::TLexemAccess;
using TDT = TWireloCryptoASN1DataType;
using TFlag = TWireloCryptoLexemFlag;
using TLexem = TWireloCryptoLexemInfo;

using TKind = TWireloCryptoAsn1ReadKind;

// Repetitions of array elements in one document, over all arrays.
constexpr std::size_t MaxRepetitions = 16384;

bool IsUniversal(uint8_t identifier) { return (identifier & 0xC0) == 0; }
bool IsChoice(const TLexem& e) { return e.DataType() == TDT::dtChoice || e.DataType() == TDT::dtSimpleChoice; }
bool IsOptional(const TLexem& e) { return e.HasFlag(TFlag::lfOptional); }

// An array element that is not the root: its content is parsed as repetitions.
TWireloCryptoArrayLexemInfo* AsRepeated(TLexem& e) {
    if (dynamic_cast<TWireloCryptoRootLexemInfo*>(&e) != nullptr) return nullptr;
    return dynamic_cast<TWireloCryptoArrayLexemInfo*>(&e);
}

bool HasBody(const TLexem& e) {
    const auto* complex = dynamic_cast<const TWireloCryptoComplexLexemInfo*>(&e);
    return complex != nullptr && complex->ChildCount() > 0;
}

// Matches a document against its tree without raising. Every method answers false for a
// document that does not fit; a break of the encoding rules or of a limit is recorded
// first (the first one wins), which tells it from a mere mismatch.
class TDerParser {
public:
    explicit TDerParser(std::span<const uint8_t> source) : source_(source) {}

    // The failure recorded, or a refusal when there is none.
    TWireloCryptoAsn1ReadResult Failure() const {
        if (failure_.Kind() != TKind::Ok) return failure_;
        return TWireloCryptoAsn1ReadResult(TKind::Refused, "ASN.1 document does not match its schema", 0);
    }

    // Matches the children of container against the content at start (absolute) of size
    // bytes; pos counts the bytes used. True when every required child was found.
    bool ParseChildren(TWireloCryptoComplexLexemInfo& container, int64_t start, int64_t size, int64_t& pos) {
        const std::span<const uint8_t> content = ContentSpan(start, size);
        if (failure_.Kind() != TKind::Ok) return false;
        auto& children = TLexemAccess::Children(container);
        std::size_t i = 0;
        while (i < children.size()) {
            if (size - pos < 2) {
                for (; i < children.size(); ++i)
                    if (!IsOptional(*children[i])) return false;
                return true;
            }
            TLexem* c = children[i].get();
            int64_t tlvStart = pos;
            THeader header;
            if (c->DataType() == TDT::dtImplicitArray) {
                // No header of its own: the whole content of the container.
                tlvStart = 0;
                header.length = size;
            } else {
                if (!Header(content, start, pos, header)) return false;
                if (header.length > size - pos - header.headerLength) return false;
                while (c->TagByte() != header.identifier && !IsUniversal(c->TagByte()) && c->DataType() != TDT::dtAny) {
                    if (!IsOptional(*c) || ++i >= children.size()) return false;
                    c = children[i].get();
                }
                if (!IsChoice(*c)) {
                    while (c->TagByte() != header.identifier && c->DataType() != TDT::dtAny && !IsChoice(*c)) {
                        if (!IsOptional(*c) || ++i >= children.size()) return false;
                        c = children[i].get();
                    }
                }
                if (IsChoice(*c)) {
                    c = SelectAlternative(*c, content, start, tlvStart, header);
                    if (c == nullptr) return false;
                }
                if (!c->HasFlag(TFlag::lfImplicit) && c->DataType() != TDT::dtAny) {
                    if (!IsUniversal(header.identifier) && !UnwrapExplicit(content, start, tlvStart, header)) return false;
                    TDT type = TDT::dtAny;
                    if (!TypeOf(header.identifier, start + tlvStart, type) || type != c->DataType()) return false;
                }
            }
            bool rawTlv = false;
            if (c->DataType() == TDT::dtAny) {
                if (IsUniversal(header.identifier)) {
                    if (!TypeOf(header.identifier, start + tlvStart, TLexemAccess::DataType(*c))) return false;
                } else {
                    rawTlv = true;
                }
            }
            if (header.headerLength > std::numeric_limits<int32_t>::max())
                return Fail(TKind::Limit, "ASN.1 data size exceeds the supported range", start + tlvStart);
            TLexemAccess::Offset(*c) = Sum(start, tlvStart);
            TLexemAccess::HeaderLength(*c) = rawTlv ? 0 : int32_t(header.headerLength);
            TLexemAccess::Size(*c) = rawTlv ? Sum(header.headerLength, header.length) : header.length;
            TLexemAccess::SetFlag(*c, TFlag::lfRawTlv, rawTlv);
            pos = Sum(Sum(tlvStart, header.headerLength), header.length);
            if (failure_.Kind() != TKind::Ok) return false;
            TLexemAccess::SetFlag(*c, TFlag::lfEmpty, false);
            if (!CheckContent(*c)) return false;
            ++i;
        }
        return true;
    }

private:
    // Records the first failure; always false, for the caller to answer with.
    bool Fail(TKind kind, std::string text, int64_t offset) {
        if (failure_.Kind() == TKind::Ok)
            failure_ = TWireloCryptoAsn1ReadResult(kind, std::move(text), uint64_t(std::max<int64_t>(offset, 0)));
        return false;
    }

    // a + b; a failure when the sum leaves the range (never for bytes held in memory).
    int64_t Sum(int64_t a, int64_t b) {
        int64_t sum = 0;
        if (!__builtin_add_overflow(a, b, &sum)) return sum;
        Fail(TKind::Limit, "ASN.1 data size exceeds the supported range", a);
        return 0;
    }

    // The identifier and length at pos of content (content starts at start in the source).
    bool Header(std::span<const uint8_t> content, int64_t start, int64_t pos, THeader& header) {
        if (ReadHeader(content, pos, header)) return true;
        return Fail(TKind::Malformed, "ASN.1 identifier or length octets are malformed", start + pos);
    }

    // The single TLV that fills the content of an explicit tag; false when it does not fill it
    // to the byte. The header then describes the inner element with both headers counted.
    bool UnwrapExplicit(std::span<const uint8_t> content, int64_t start, int64_t tlvStart, THeader& header) {
        THeader inner;
        if (!Header(content.subspan(0, size_t(tlvStart + header.headerLength + header.length)), start,
                    tlvStart + header.headerLength, inner))
            return false;
        if (inner.headerLength > header.length || inner.length != header.length - inner.headerLength) return false;
        header.identifier = inner.identifier;
        header.headerLength += inner.headerLength;
        header.length = inner.length;
        return true;
    }

    // The type of a universal identifier; a failure for one no schema type has.
    bool TypeOf(uint8_t identifier, int64_t offset, TDT& type) {
        if (TypeOfTag(identifier, type)) return true;
        return Fail(TKind::Malformed, "ASN.1 value has a type the reader does not know", offset);
    }

    // Empty, with a failure, when the range leaves the document (never for the positions the
    // parser records).
    std::span<const uint8_t> ContentSpan(int64_t start, int64_t size) {
        if (start < 0 || size < 0 || uint64_t(start) > source_.size() || uint64_t(size) > source_.size() - uint64_t(start)) {
            Fail(TKind::Malformed, "ASN.1 value lies outside the document", start);
            return {};
        }
        return source_.subspan(size_t(start), size_t(size));
    }

    // The alternative of a CHOICE for the identifier just read (the choice's own explicit
    // tag unwrapped first), or nullptr when none fits.
    TLexem* SelectAlternative(TLexem& choice, std::span<const uint8_t> content, int64_t start, int64_t tlvStart,
                              THeader& header) {
        if (!IsUniversal(choice.TagByte())) {
            if (header.identifier != choice.TagByte() || !UnwrapExplicit(content, start, tlvStart, header)) return nullptr;
        }
        if (choice.DataType() == TDT::dtChoice) {
            auto& complex = static_cast<TWireloCryptoComplexLexemInfo&>(choice);
            auto& alternatives = TLexemAccess::Children(complex);
            for (std::size_t k = 0; k < alternatives.size(); ++k) {
                TLexem& alternative = *alternatives[k];
                if (alternative.TagByte() != header.identifier && alternative.DataType() != TDT::dtAny) continue;
                TLexemAccess::SelectedIndex(complex) = static_cast<int32_t>(k);
                TLexemAccess::SetFlag(choice, TFlag::lfEmpty, false);
                return &alternative;
            }
            return nullptr;
        }
        TDT type = TDT::dtAny;
        if (!TypeOf(header.identifier, start + tlvStart, type)) return nullptr;
        if ((choice.AllowedTypes() & Asn1TypeBit(type)) == 0) return nullptr;
        TLexemAccess::DataType(choice) = type;
        TLexemAccess::SetFlag(choice, TFlag::lfEmpty, false);
        return &choice;
    }

    std::span<const uint8_t> Content(const TLexem& e) {
        return ContentSpan(Sum(e.Offset(), e.HeaderLength()), e.Size());
    }

    // Nested DER in the content of e from skip on, used to the byte.
    bool ParseNested(TLexem& e, int64_t skip) {
        const int64_t start = Sum(Sum(e.Offset(), e.HeaderLength()), skip);
        const int64_t size = e.Size() - skip;
        if (auto* array = AsRepeated(e)) return ParseRepetitions(*array, start, size);
        int64_t used = 0;
        return ParseChildren(static_cast<TWireloCryptoComplexLexemInfo&>(e), start, size, used) && used == size;
    }

    // The content holds whole repetitions of the array's template, back to back.
    bool ParseRepetitions(TWireloCryptoArrayLexemInfo& array, int64_t start, int64_t size) {
        auto& items = TLexemAccess::Items(array);
        if (size > 0) items = std::make_unique<TWireloCryptoObjectList<TLexem>>();
        int64_t used = 0;
        while (used < size) {
            // Each repetition copies its template: a few hundred bytes for as little as two
            // bytes of input. Real documents hold a few dozen; the bound keeps a stuffed one
            // from making the reader hold hundreds of times its own size.
            if (++repetitions_ > MaxRepetitions)
                return Fail(TKind::Limit, "ASN.1 document holds too many repeated elements", start + used);
            std::unique_ptr<TWireloCryptoComplexLexemInfo> item = asn1detail::CloneAsRepetition(array);
            const int64_t left = size - used;
            TLexemAccess::Offset(*item) = Sum(start, used);
            TLexemAccess::HeaderLength(*item) = 0;
            TLexemAccess::Size(*item) = left;
            int64_t itemUsed = 0;
            if (!ParseChildren(*item, item->Offset(), left, itemUsed) || itemUsed < 1 || itemUsed > left) return false;
            TLexemAccess::Size(*item) = itemUsed;
            items->Add(std::move(item));
            used += itemUsed;
        }
        return used == size;
    }

    // The content rule of the element's type.
    bool CheckContent(TLexem& e) {
        const int64_t size = e.Size();
        const std::span<const uint8_t> c = Content(e);
        if (failure_.Kind() != TKind::Ok) return false;
        const int64_t at = Sum(e.Offset(), e.HeaderLength());
        switch (e.DataType()) {
            case TDT::dtBoolean: return size == 1 && (c[0] == 0x00 || c[0] == 0xFF);
            case TDT::dtInteger:
            case TDT::dtEnumerated:
                if (size < 1) return false;
                return size < 2 || !((c[0] == 0x00 && c[1] < 0x80) || (c[0] == 0xFF && c[1] >= 0x80));
            case TDT::dtBit: {
                if (size < 1) return false;
                const uint8_t unused = c[0];
                if (unused > 7 || (size == 1 && unused != 0)) return false;
                if ((c[c.size() - 1] & ((1u << unused) - 1)) != 0) return false;
                if (!HasBody(e)) return true;
                return unused == 0 && ParseNested(e, 1);
            }
            case TDT::dtNull: return size == 0;
            case TDT::dtObjectIdentifier: {
                if (size < 1) return false;
                std::string oid;
                if (!asn1detail::OidText(c, oid)) return Fail(TKind::Malformed, "ASN.1 OBJECT IDENTIFIER is malformed", at);
                const auto* fixed = dynamic_cast<const TWireloCryptoOidLexemInfo*>(&e);
                return fixed == nullptr || fixed->FixedValue().empty() || fixed->FixedValue() == oid;
            }
            case TDT::dtSequence:
            case TDT::dtSet:
            case TDT::dtOctetString:
            case TDT::dtImplicitArray: return !HasBody(e) || ParseNested(e, 0);
            case TDT::dtUTF8String:
            case TDT::dtNumericString:
            case TDT::dtPrintableString:
            case TDT::dtTeletexString:
            case TDT::dtVideotexString:
            case TDT::dtIA5String:
            case TDT::dtGraphicString:
            case TDT::dtVisibleString:
            case TDT::dtGeneralString:
            case TDT::dtBMPString: return asn1detail::IsValidString(e.DataType(), c);
            case TDT::dtUniversalString:
                return asn1detail::IsValidUniversal(c) ||
                       Fail(TKind::Malformed, "ASN.1 UniversalString holds no whole characters", at);
            case TDT::dtUTCTime:
            case TDT::dtGeneralizedTime: return size >= 1 && CheckTime(e.DataType(), c, at);
            case TDT::dtChoice:
            case TDT::dtSimpleChoice: return Fail(TKind::Malformed, "ASN.1 CHOICE was not resolved", at);
            case TDT::dtAny: return true;
        }
        return true;
    }

    // A time the value readers can give, in UTC and in the computer's local time.
    bool CheckTime(TDT type, std::span<const uint8_t> content, int64_t at) {
        asn1detail::TAsn1CivilTime utc;
        switch (asn1detail::ReadAsn1Time(type, content, utc)) {
            case asn1detail::TAsn1TimeForm::Ok: break;
            case asn1detail::TAsn1TimeForm::Unconvertible:
                return Fail(TKind::Unconvertible, std::string(CryptoErrorTextOf(TWireloCryptoErrorCode::seCannotConvert)), at);
            case asn1detail::TAsn1TimeForm::Malformed: return Fail(TKind::Malformed, "ASN.1 time is malformed", at);
        }
        asn1detail::TAsn1CivilTime local;
        std::string failure;
        return asn1detail::UtcToLocal(utc, local, failure) || Fail(TKind::Unconvertible, std::move(failure), at);
    }

    std::span<const uint8_t> source_;
    std::size_t repetitions_ = 0;
    TWireloCryptoAsn1ReadResult failure_;
};

// Copies the content of every present leaf (and of every element not looked into).
void LoadValues(TLexem& e, const TAsn1Source& source) {
    if (e.IsEmpty()) return;
    if (auto* array = AsRepeated(e)) {
        for (std::size_t i = 0; i < array->GetItemCount(); ++i) LoadValues(array->GetItem(i), source);
        return;
    }
    if (HasBody(e)) {
        for (const auto& child : static_cast<TWireloCryptoComplexLexemInfo&>(e).Children()) LoadValues(*child, source);
        return;
    }
    TBytes& data = TLexemAccess::Data(e);
    SecureWipe(data);
    const int64_t size = asn1detail::ContentSize(e);
    if (size > 0 && !source.present) throw EWireloCryptoError("ASN.1 element has no source data");
    data = asn1detail::ReadContent(source, e, 0, size);
    TLexemAccess::SetFlag(e, TFlag::lfLoaded, true);
}

}  // namespace

TWireloCryptoASN1Compiler::TWireloCryptoASN1Compiler() = default;

TWireloCryptoASN1Compiler::~TWireloCryptoASN1Compiler() { Release(); }

void TWireloCryptoASN1Compiler::Release() {
    root_.reset();
    if (bytes_) SecureWipe(*bytes_);
    bytes_.reset();
}

void TWireloCryptoASN1Compiler::LoadSchema(TWireloCryptoASN1Description description) {
    Release();
    root_ = asn1detail::SchemaClone(description);
}

TWireloCryptoAsn1ReadResult TWireloCryptoASN1Compiler::Read(TWireloCryptoASN1Description description,
                                                             std::span<const uint8_t> bytes) {
    Release();
    bytes_ = std::make_unique<TBytes>(bytes.begin(), bytes.end());
    root_ = asn1detail::SchemaClone(description);
    const std::span<const uint8_t> source(*bytes_);
    TLexemAccess::Offset(*root_) = 0;
    TLexemAccess::HeaderLength(*root_) = 0;
    TLexemAccess::Size(*root_) = int64_t(source.size());
    TLexemAccess::SetSource(*root_, source);
    TDerParser parser(source);
    int64_t used = 0;
    if (!parser.ParseChildren(*root_, 0, root_->Size(), used) || used != root_->Size()) return parser.Failure();
    TLexemAccess::SetFlag(*root_, TFlag::lfEmpty, false);
    LoadValues(*root_, TAsn1Source{source, true});
    return {};
}

bool TWireloCryptoASN1Compiler::Load(TWireloCryptoASN1Description description, const TBytes& bytes, uint64_t start) {
    if (start > bytes.size()) throw EWireloCryptoError("ASN.1 input stream position is out of bounds");
    const TWireloCryptoAsn1ReadResult result =
        Read(description, std::span<const uint8_t>(bytes).subspan(std::size_t(start)));
    if (result) return true;
    if (result == TWireloCryptoAsn1ReadKind::Refused) return false;
    throw Asn1ReadError(result);
}

TWireloCryptoLexemInfo* TWireloCryptoASN1Compiler::Lookup(std::string_view name) {
    if (!root_) return nullptr;
    TWireloCryptoLexemInfo* element = root_->Lookup(name);
    return element == nullptr ? nullptr : &element->Resolve();
}

EWireloCryptoError Asn1ReadError(const TWireloCryptoAsn1ReadResult& result) {
    switch (result.Kind()) {
        case TWireloCryptoAsn1ReadKind::Unconvertible:
            return EWireloCryptoError(result.Text(), TWireloCryptoErrorCode::seCannotConvert);
        case TWireloCryptoAsn1ReadKind::Limit: return EWireloCryptoError(result.Text());
        default: return EWireloCryptoError(TWireloCryptoErrorCode::seInvalidDataFormat);
    }
}

TWireloCryptoLexemInfo* TWireloCryptoASN1Compiler::FindElement(std::string_view name) {
    if (!root_) return nullptr;
    return &root_->FindElement(name).Resolve();
}

}  // namespace quenvail::crypto
