// The schema language: the stored schemas compile into the described trees, malformed
// texts are refused, and lookup, CHOICE selection, repetitions and cloning behave on
// those trees; the process-wide cache compiles each schema once, also under two threads.

#include "crypto/asn1/Wirelo.Crypto.Asn1.h"
#include "crypto/asn1/tests/Asn1TestCertificate.h"
#include "crypto/tests/CryptoTestSupport.h"
#include "platform/rtl/Rtl.Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quenvail::crypto {
namespace {

using testsupport::CryptoErrorOf;
using TCode = TWireloCryptoErrorCode;
using TDesc = TWireloCryptoASN1Description;
using TDT = TWireloCryptoASN1DataType;
using TFlag = TWireloCryptoLexemFlag;

// Gives access to children and the selected index, which the tests reach only through the complex
// type. Pass only elements whose schema entry is complex; the element's name is printed when the
// cast fails. The result refers to the same element, so the tree must outlive it.
const TWireloCryptoComplexLexemInfo& AsComplex(const TWireloCryptoLexemInfo& e) {
    const auto* complex = dynamic_cast<const TWireloCryptoComplexLexemInfo*>(&e);
    EXPECT_NE(complex, nullptr) << e.Name();
    return *complex;
}

TEST(Asn1SchemaTest, EveryStoredSchemaCompilesAndCanBeLoadedBare) {
    // Description values run from 0 to Asn1DescriptionCount - 1, so a description added within
    // that count is covered here without a new test.
    for (unsigned d = 0; d < Asn1DescriptionCount; ++d) {
        SCOPED_TRACE(d);
        const auto root = CompileAsn1Schema(Asn1SchemaText(TDesc(d)));
        ASSERT_GT(root->ChildCount(), 0u);
        TWireloCryptoASN1Compiler document;
        document.LoadSchema(TDesc(d));
        ASSERT_NE(document.Root(), nullptr);
        // The document's root must head its own tree. A clone taken directly from a root differs:
        // its parent is the original root.
        EXPECT_EQ(document.Root()->Parent(), nullptr);
        EXPECT_EQ(document.Root()->ChildCount(), root->ChildCount());
    }
    // A value that names no description is reported as a bad argument, not as malformed schema
    // text.
    EXPECT_EQ(CryptoErrorOf([] { (void)Asn1SchemaText(TDesc(12)); }).second, TCode::seInvalidInputArgs);
}

TEST(Asn1SchemaTest, CompiledTreesHaveTheDescribedShape) {
    const auto ec = CompileAsn1Schema(Asn1SchemaText(TDesc::asn1_EC_SIGN_DESC));
    ASSERT_EQ(ec->ChildCount(), 1u);
    const auto& seq = AsComplex(ec->Child(0));
    EXPECT_EQ(seq.Name(), "");
    EXPECT_EQ(seq.DataType(), TDT::dtSequence);
    // 0x30 is the universal SEQUENCE number 0x10 with the constructed bit 0x20 set.
    EXPECT_EQ(seq.TagByte(), 0x30);
    // The compiled root is only a holder: the outermost SEQ of the text is its child, not the root
    // itself.
    EXPECT_EQ(seq.Parent(), ec.get());
    ASSERT_EQ(seq.ChildCount(), 2u);
    EXPECT_EQ(seq.Child(0).Name(), "R");
    EXPECT_EQ(seq.Child(1).Name(), "S");
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(seq.Child(i).DataType(), TDT::dtInteger);
        EXPECT_EQ(seq.Child(i).TagByte(), 0x02);
        EXPECT_TRUE(seq.Child(i).IsEmpty());
    }

    auto cert = CompileAsn1Schema(Asn1SchemaText(TDesc::asn1_CERTIFICATE_DESC));
    const TWireloCryptoLexemInfo& version = cert->FindElement("Version");
    // An explicit tag [0] gives 0x80 (context class) + 0x20 (constructed) + 0 = 0xA0. The data
    // type stays INTEGER, because that is what lies inside the wrapper.
    EXPECT_EQ(version.TagByte(), 0xA0);
    EXPECT_EQ(version.DataType(), TDT::dtInteger);
    EXPECT_TRUE(version.HasFlag(TFlag::lfOptional));
    EXPECT_FALSE(version.HasFlag(TFlag::lfImplicit));
    const TWireloCryptoLexemInfo& issuerId = cert->FindElement("IssuerUniqueID");
    // An implicit tag replaces the element's own and keeps its form. BIT STRING is primitive here,
    // so the constructed bit stays clear: 0x80 + 1 = 0x81.
    EXPECT_EQ(issuerId.TagByte(), 0x81);
    EXPECT_EQ(issuerId.DataType(), TDT::dtBit);
    EXPECT_TRUE(issuerId.HasFlag(TFlag::lfImplicit));
    EXPECT_TRUE(issuerId.HasFlag(TFlag::lfOptional));
    const TWireloCryptoLexemInfo& extensions = cert->FindElement("Extensions");
    ASSERT_NE(dynamic_cast<const TWireloCryptoArrayLexemInfo*>(&extensions), nullptr);
    EXPECT_EQ(extensions.TagByte(), 0xA3);
    EXPECT_EQ(extensions.DataType(), TDT::dtSequence);
    // Before any repetition exists, the array's one child is the template that describes a single
    // extension.
    ASSERT_EQ(AsComplex(extensions).ChildCount(), 1u);
    const TWireloCryptoLexemInfo& extension = AsComplex(extensions).Child(0);
    EXPECT_EQ(extension.Name(), "");
    EXPECT_EQ(extension.DataType(), TDT::dtSequence);
    EXPECT_EQ(AsComplex(extension).ChildCount(), 3u);
    for (const char* name : {"NotBefore", "NotAfter"}) {
        const TWireloCryptoLexemInfo& time = cert->FindElement(name);
        // typeid demands the exact base class, where a dynamic_cast would also accept derived
        // ones. A choice between two plain time types therefore needs no child elements; the
        // permitted types are kept as a bit set instead.
        EXPECT_EQ(typeid(time), typeid(TWireloCryptoLexemInfo)) << name;
        EXPECT_EQ(time.DataType(), TDT::dtSimpleChoice);
        EXPECT_EQ(time.DeclaredType(), TDT::dtSimpleChoice);
        EXPECT_EQ(time.AllowedTypes(), Asn1TypeBit(TDT::dtUTCTime) | Asn1TypeBit(TDT::dtGeneralizedTime));
        EXPECT_EQ(time.TagByte(), 0x3F);
    }
    EXPECT_EQ(cert->FindElement("TbsSignatureParameters").TagByte(), 0xFF);
    EXPECT_EQ(cert->FindElement("Issuer").DataType(), TDT::dtSequence);
    ASSERT_NE(dynamic_cast<const TWireloCryptoOidLexemInfo*>(&cert->FindElement("ExtnID")), nullptr);

    const auto wrapped = CompileAsn1Schema(Asn1SchemaText(TDesc::asn1_WRAPPED_CHOICE_DESC));
    const TWireloCryptoLexemInfo& value = wrapped->FindElement("Value");
    EXPECT_EQ(value.DataType(), TDT::dtChoice);
    // The tag byte belongs to the explicit wrapper [0], while the data type still says CHOICE. A
    // CHOICE has no tag of its own.
    EXPECT_EQ(value.TagByte(), 0xA0);
    EXPECT_EQ(AsComplex(value).ChildCount(), 2u);
    // -1 means that no alternative is selected; real indexes start at 0.
    EXPECT_EQ(AsComplex(value).SelectedIndex(), -1);

    const auto array = CompileAsn1Schema(Asn1SchemaText(TDesc::asn1_PREDEFINED_ARRAY_DESC));
    ASSERT_EQ(array->ChildCount(), 1u);
    EXPECT_EQ(array->Child(0).Name(), "Items");
    EXPECT_NE(dynamic_cast<const TWireloCryptoArrayLexemInfo*>(&array->Child(0)), nullptr);

    const auto nullChoice = CompileAsn1Schema(Asn1SchemaText(TDesc::asn1_COMPLEX_CHOICE_DESC));
    // A NULL has no content to wait for, so it counts as filled as soon as it is compiled, while
    // an INTEGER stays empty until it gets a value.
    EXPECT_FALSE(nullChoice->FindElement("NullValue").IsEmpty());
    EXPECT_TRUE(nullChoice->FindElement("IntegerValue").IsEmpty());
}

TEST(Asn1SchemaTest, SmallTextsCompileAsWritten) {
    // The doubled comma before "Any" is deliberate: the blank entry is skipped, which leaves five
    // children and not six.
    const auto root = CompileAsn1Schema(R"(SEQ {"Id" OID(1.2.3), "Flag" [4] IMPLICIT BOOL, "Set" [5] IMPLICIT SET {INT}, "Raw" OCTSTR, ,"Any" [2] ANY})");
    const auto& seq = AsComplex(root->Child(0));
    ASSERT_EQ(seq.ChildCount(), 5u);
    const auto& id = dynamic_cast<const TWireloCryptoOidLexemInfo&>(seq.Child(0));
    EXPECT_EQ(id.FixedValue(), "1.2.3");
    // A fixed OID has a value of its own, and so do its ancestors.
    EXPECT_FALSE(id.IsEmpty());
    EXPECT_FALSE(seq.IsEmpty());
    EXPECT_FALSE(root->IsEmpty());
    // BOOLEAN is primitive, so the implicit tag [4] gives 0x80 + 4 = 0x84.
    EXPECT_EQ(seq.Child(1).TagByte(), 0x84);
    // SET is constructed and keeps that bit under an implicit tag: 0x80 + 0x20 + 5 = 0xA5.
    EXPECT_EQ(seq.Child(2).TagByte(), 0xA5);
    EXPECT_EQ(seq.Child(3).DataType(), TDT::dtOctetString);
    // An OCTET STRING is a complex element even when the schema puts nothing inside it.
    EXPECT_EQ(AsComplex(seq.Child(3)).ChildCount(), 0u);
    EXPECT_EQ(seq.Child(4).TagByte(), 0xA2);
    // An implicit CHOICE alternative keeps the CHOICE complex.
    const auto mixed = CompileAsn1Schema(R"(CHOICE {"A" INT, "B" [1] IMPLICIT INT})");
    EXPECT_EQ(mixed->Child(0).DataType(), TDT::dtChoice);
    // An empty body is legal; leaving out the braces altogether is refused, as the malformed texts
    // show.
    const auto empty = CompileAsn1Schema("SEQ {}");
    EXPECT_EQ(AsComplex(empty->Child(0)).ChildCount(), 0u);
}

TEST(Asn1SchemaTest, MalformedTextsAreRefused) {
    struct BadText {
        const char* what;
        const char* text;
    };
    // Each row's label goes into the trace, so a failure names its case. ANY and CHOICE refuse
    // IMPLICIT because they have no tag of their own that another could replace.
    const std::vector<BadText> cases = {
        {"lower-case OPTIONAL", R"(SEQ {"A" optional INT})"},
        {"SEQ without body", R"(SEQ {"A" SEQ})"},
        {"SET without body", "SET"},
        {"CHOICE without body", R"(SEQ {"A" CHOICE, "B" INT})"},
        {"IMPLICIT ANY", R"(SEQ {"A" [1] IMPLICIT ANY})"},
        {"IMPLICIT CHOICE", R"(SEQ {"A" [1] IMPLICIT CHOICE {INT}})"},
        {"IMPLICIT without tag", R"(SEQ {"A" IMPLICIT INT})"},
        {"missing closing quote", R"(SEQ {"A INT})"},
        {"missing closing bracket", R"(SEQ {"A" [1 INT})"},
        {"missing closing brace", R"(SEQ {"A" INT)"},
        {"missing closing parenthesis", R"(SEQ {"A" OID(1.2})"},
        {"bad array mark", R"(SEQ {"A" INT[ })"},
        {"unknown keyword", R"(SEQ {"A" REAL})"},
        {"lower-case keyword", R"(SEQ {"A" int})"},
        {"empty keyword", R"(SEQ {"A"})"},
        {"stray closing brace", "}"},
    };
    for (const BadText& c : cases) {
        SCOPED_TRACE(c.what);
        const auto error = CryptoErrorOf([&] { (void)CompileAsn1Schema(c.text); });
        EXPECT_EQ(error.second, TCode::seInvalidDataFormat) << error.first;
        EXPECT_NE(error.first, "");
    }
    // A tag number that does not parse surfaces as the runtime's conversion error and not as a
    // crypto error code, so it cannot be a row of the table above.
    EXPECT_THROW((void)CompileAsn1Schema(R"(SEQ {"A" [x] INT})"), rtl::EConvertError);
}

TEST(Asn1SchemaTest, TypeLookupsTakeTheFirstRow) {
    EXPECT_EQ(TypeFromKeyword("CHOICE"), TDT::dtChoice);
    EXPECT_EQ(TypeFromKeyword("GENTIME"), TDT::dtGeneralizedTime);
    // Elements of type dtSimpleChoice, such as NotBefore, carry 0x3F too, so this byte alone does
    // not identify a type; the lookup settles on dtAny.
    EXPECT_EQ(TypeFromTag(0x3F), TDT::dtAny);
    EXPECT_EQ(TypeFromTag(0x17), TDT::dtUTCTime);
    EXPECT_EQ(TypeFromTag(0x31), TDT::dtSet);
    // 0x09 is the universal tag of REAL, which the schema language does not know as a keyword
    // either.
    EXPECT_EQ(CryptoErrorOf([] { (void)TypeFromTag(0x09); }).second, TCode::seInvalidDataFormat);
    EXPECT_EQ(CryptoErrorOf([] { (void)TypeFromKeyword("Seq"); }).second, TCode::seInvalidDataFormat);
}

TEST(Asn1SchemaTest, FindElementIgnoresCaseAndNamesTheMissingElement) {
    TWireloCryptoASN1Compiler document;
    // Before a schema is loaded the document answers a search with null. Once one is loaded, a
    // missing name throws instead.
    EXPECT_EQ(document.FindElement("PubMod"), nullptr);
    document.LoadSchema(TDesc::asn1_RSA_PUBLIC_KEY_PKCS1_DESC);
    TWireloCryptoLexemInfo* modulus = document.FindElement("pubmod");
    ASSERT_NE(modulus, nullptr);
    EXPECT_EQ(modulus->Name(), "PubMod");
    // "PubMo" is a prefix of an existing name, so this also shows that names must match in full.
    const auto error = CryptoErrorOf([&] { (void)document.FindElement("PubMo"); });
    EXPECT_EQ(error.first, "ASN.1 element 'PubMo' was not found");
    EXPECT_EQ(error.second, TCode::seElementNotFound);
}

TEST(Asn1SchemaTest, SelectChoiceMarksTheChoiceAndItsAncestors) {
    TWireloCryptoASN1Compiler document;
    document.LoadSchema(TDesc::asn1_COMPLEX_CHOICE_DESC);
    // The search starts at the root element because the document's own FindElement returns the
    // selected alternative in place of the CHOICE once one is selected.
    TWireloCryptoLexemInfo& choice = document.Root()->FindElement("Value");
    TWireloCryptoLexemInfo& sequence = *choice.Parent();
    // With nothing selected, a CHOICE resolves to itself.
    EXPECT_EQ(&choice.Resolve(), &choice);
    EXPECT_EQ(CryptoErrorOf([&] { choice.SelectChoice("Missing"); }).second, TCode::seInvalidInputArgs);
    // Knowing the alternative's name is not enough: only the CHOICE itself accepts a selection,
    // not the SEQUENCE around it.
    EXPECT_EQ(CryptoErrorOf([&] { sequence.SelectChoice("IntegerValue"); }).second, TCode::seInvalidInputArgs);

    choice.SelectChoice("integervalue");
    EXPECT_EQ(AsComplex(choice).SelectedIndex(), 2);
    EXPECT_EQ(choice.Resolve().Name(), "IntegerValue");
    EXPECT_EQ(document.FindElement("Value")->Name(), "IntegerValue");
    // The cast gives all three pointers one type, which the braced list needs for its element type
    // to be deduced.
    for (const TWireloCryptoLexemInfo* e : {&choice, &sequence, static_cast<TWireloCryptoLexemInfo*>(document.Root())}) {
        EXPECT_FALSE(e->IsEmpty());
        EXPECT_TRUE(e->HasFlag(TFlag::lfModified));
    }
    // No integer has been written yet; being selected is enough to make the alternative count as
    // present.
    EXPECT_FALSE(choice.Resolve().IsEmpty());
    // The selection stands for the CHOICE in a search from above.
    EXPECT_EQ(document.Root()->FindElement("IntegerValue").Name(), "IntegerValue");
    // OptionalNumber lies under the alternative EmptyValue, so it cannot be found while
    // IntegerValue is selected.
    EXPECT_EQ(CryptoErrorOf([&] { (void)document.Root()->FindElement("OptionalNumber"); }).second,
              TCode::seElementNotFound);
    // A later selection replaces the earlier one and brings its own children into reach.
    choice.SelectChoice("EmptyValue");
    EXPECT_EQ(document.Root()->FindElement("OptionalNumber").Name(), "OptionalNumber");
}

TEST(Asn1SchemaTest, SetItemCountClonesAndDropsRepetitions) {
    TWireloCryptoASN1Compiler document;
    document.LoadSchema(TDesc::asn1_PREDEFINED_ARRAY_DESC);
    TWireloCryptoLexemInfo& items = *document.FindElement("Items");
    EXPECT_EQ(items.GetItemCount(), 0u);
    EXPECT_EQ(CryptoErrorOf([&] { (void)items.GetItem(0); }).second, TCode::seInvalidInputArgs);
    // Without repetitions the template answers.
    TWireloCryptoLexemInfo& templateFirst = document.Root()->FindElement("First");
    EXPECT_EQ(templateFirst.Parent(), &items);

    // Growing from 0 to 3 copies the template three times and marks the array and its ancestors as
    // modified.
    items.SetItemCount(3);
    ASSERT_EQ(items.GetItemCount(), 3u);
    EXPECT_TRUE(items.HasFlag(TFlag::lfModified));
    EXPECT_TRUE(document.Root()->HasFlag(TFlag::lfModified));
    TWireloCryptoLexemInfo& first = items.GetItem(0);
    EXPECT_EQ(first.Parent(), &items);
    // A repetition carries the array's name, not one of its own.
    EXPECT_EQ(first.Name(), "Items");
    EXPECT_EQ(AsComplex(first).ChildCount(), 2u);
    // With repetitions only they are searched.
    EXPECT_EQ(&items.FindElement("first"), &AsComplex(first).Child(0));
    EXPECT_EQ(AsComplex(first).Child(0).Parent(), &first);
    // With repetitions present, an index past the end is a range error; on an array with none,
    // even index 0 is an invalid argument.
    EXPECT_THROW((void)items.GetItem(3), ERangeError);

    items.SetItemCount(1);
    EXPECT_EQ(items.GetItemCount(), 1u);
    // Dropping the last repetition returns the array to its initial state, so the template answers
    // searches again. The reference "first" must not be used from here on.
    items.SetItemCount(0);
    EXPECT_EQ(items.GetItemCount(), 0u);
    EXPECT_EQ(CryptoErrorOf([&] { (void)items.GetItem(0); }).second, TCode::seInvalidInputArgs);

    // Reading the count of an element that is no array is harmless and gives 0; setting it is
    // refused.
    TWireloCryptoLexemInfo& plain = *document.FindElement("Second");
    EXPECT_EQ(CryptoErrorOf([&] { plain.SetItemCount(1); }).second, TCode::seCannotConvert);
    EXPECT_EQ(plain.GetItemCount(), 0u);
}

TEST(Asn1SchemaTest, CloneCopiesTheTreeAndReparentsIt) {
    const auto root = CompileAsn1Schema(Asn1SchemaText(TDesc::asn1_CERTIFICATE_DESC));
    const std::unique_ptr<TWireloCryptoLexemInfo> copy = root->Clone();
    const TWireloCryptoLexemInfo& copied = *copy;
    // typeid on a reference yields the dynamic type, so this shows that the copy is a root element
    // and not a slice of the base class.
    EXPECT_EQ(typeid(copied), typeid(TWireloCryptoRootLexemInfo));
    // The copy's parent is the element it was cloned from, so climbing from inside the copy leads
    // on into the original tree.
    EXPECT_EQ(copy->Parent(), root.get());
    TWireloCryptoLexemInfo& copiedVersion = copy->FindElement("Version");
    TWireloCryptoLexemInfo& originalVersion = root->FindElement("Version");
    EXPECT_NE(&copiedVersion, &originalVersion);
    EXPECT_EQ(copiedVersion.TagByte(), originalVersion.TagByte());
    EXPECT_EQ(copiedVersion.Flags(), originalVersion.Flags());
    // Every copied child hangs under the copy, not under the original.
    const TWireloCryptoLexemInfo* top = &copiedVersion;
    while (top->Parent() != nullptr && top->Parent() != root.get()) top = top->Parent();
    EXPECT_EQ(top, copy.get());
    const auto& extnId = dynamic_cast<const TWireloCryptoOidLexemInfo&>(copy->FindElement("ExtnID"));
    EXPECT_EQ(extnId.FixedValue(), "");
    const auto fixed = CompileAsn1Schema(R"(SEQ {"Id" OID(2.5.4.3)})");
    const auto fixedCopy = fixed->Clone();
    EXPECT_EQ(dynamic_cast<const TWireloCryptoOidLexemInfo&>(fixedCopy->FindElement("Id")).FixedValue(), "2.5.4.3");
}

TEST(Asn1SchemaTest, TwoThreadsLoadingCertificatesCompileTheSchemaOnce) {
    // Earlier tests in the same process may already have compiled these schemas, so the counts
    // checked below mean something only after a reset.
    testhooks::ClearAsn1SchemaCache();
    const TBytes der = asn1test::BuildCertificate({});
    // A plain array gives each thread its own memory location. std::vector<bool> may pack both
    // flags into one byte, and the two writes would then race.
    bool loaded[2] = {false, false};  // one byte per thread
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 2; ++t) {
        // The index t is captured by value because the loop changes it while the threads run; der
        // and loaded are shared by reference and outlive the joins.
        threads.emplace_back([&, t] {
            bool all = true;
            for (int round = 0; round < 20; ++round) {
                TWireloCryptoASN1Compiler document;
                // Load stands left of && so that it still runs in the rounds after a failure.
                all = document.Load(TDesc::asn1_CERTIFICATE_DESC, der) && all;
            }
            loaded[t] = all;
        });
    }
    // Joining makes the threads' writes to loaded visible to the checks below, and a thread
    // destroyed while still joinable would end the process.
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(loaded[0]);
    EXPECT_TRUE(loaded[1]);
    // Forty loads, two threads of twenty rounds each, share a single compilation.
    EXPECT_EQ(testhooks::Asn1SchemaCompileCount(TDesc::asn1_CERTIFICATE_DESC), 1u);
    // Schemas are compiled on demand: loading certificates leaves the others untouched.
    EXPECT_EQ(testhooks::Asn1SchemaCompileCount(TDesc::asn1_EC_SIGN_DESC), 0u);
}

}  // namespace
}  // namespace quenvail::crypto
