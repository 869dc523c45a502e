#pragma once
// Write access to the element fields for the schema compiler and the DER reader (the
// public element interface is read-only), and the small shared helpers of both.

#include "crypto/asn1/Wirelo.Crypto.Asn1.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quenvail::crypto::asn1detail {

using TLexem = TWireloCryptoLexemInfo;
using TDataType = TWireloCryptoASN1DataType;
using TFlag = TWireloCryptoLexemFlag;

struct TLexemAccess {
    static TBytes& Data(TLexem& e) { return e.data_; }
    static int64_t& Offset(TLexem& e) { return e.offset_; }
    static int64_t& Size(TLexem& e) { return e.size_; }
    static int32_t& HeaderLength(TLexem& e) { return e.headerLength_; }
    static TDataType& DataType(TLexem& e) { return e.dataType_; }
    static TDataType& DeclaredType(TLexem& e) { return e.declaredType_; }
    static TLexem*& Parent(TLexem& e) { return e.parent_; }
    static std::string& Name(TLexem& e) { return e.name_; }
    static uint8_t& TagByte(TLexem& e) { return e.tagByte_; }
    static TWireloCryptoASN1TypeSet& AllowedTypes(TLexem& e) { return e.allowedTypes_; }
    static void SetFlag(TLexem& e, TFlag flag, bool on) {
        if (on)
            e.flags_ = static_cast<uint8_t>(e.flags_ | static_cast<uint8_t>(flag));
        else
            e.flags_ = static_cast<uint8_t>(e.flags_ & ~static_cast<uint8_t>(flag));
    }
    // A copy of e in the fresh element (of another class), children included.
    static std::unique_ptr<TLexem> CloneInto(const TLexem& e, std::unique_ptr<TLexem> fresh) {
        return e.CloneInto(std::move(fresh));
    }
    static void ClearFlagUpwards(TLexem& e, TFlag flag) { e.ClearFlagUpwards(flag); }
    static std::string& FixedValue(TWireloCryptoOidLexemInfo& e) { return e.fixedValue_; }
    static std::vector<std::unique_ptr<TLexem>>& Children(TWireloCryptoComplexLexemInfo& e) { return e.children_; }
    static int32_t& SelectedIndex(TWireloCryptoComplexLexemInfo& e) { return e.selectedIndex_; }
    static std::unique_ptr<TWireloCryptoObjectList<TLexem>>& Items(TWireloCryptoArrayLexemInfo& e) { return e.items_; }
    static void SetSource(TWireloCryptoRootLexemInfo& e, std::span<const uint8_t> source) {
        e.source_ = source;
        e.hasSource_ = true;
    }
};

// A repetition of an array element: a complex element with the array's data and a copy of
// its template children, owned by the array.
std::unique_ptr<TWireloCryptoComplexLexemInfo> CloneAsRepetition(const TWireloCryptoArrayLexemInfo& array);

// The process-wide compiled tree of a description, cloned for one document.
std::unique_ptr<TWireloCryptoRootLexemInfo> SchemaClone(TWireloCryptoASN1Description description);

}  // namespace quenvail::crypto::asn1detail
