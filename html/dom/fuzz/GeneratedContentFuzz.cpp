// Feeds content values to a generated ::before element, one after another, the way merged
// rules reach it, with the host's attributes changed between them; rebuilds the render
// tree now and then, which frees the children set aside.
//
// Input: UTF-8 text (repaired first, as every text of the engine is), cut at NUL bytes into
// at most 16 content values. Each value becomes the host's title too, and then the content
// of a style merged into the generated element (read as CSS, as a rule's value is).
// Checks after each merge: every child's parent is the generated element, every text child
// holds valid UTF-8 and is not empty, every other child is a picture with a src, and the
// retired children never outlive a rebuild.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utf8.h"
#include "html/css/Glimmet.Style.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElBeforeAfter.h"
#include "html/dom/Glimmet.ElImage.h"
#include "html/dom/tests/RecordingContainer.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace GeneratedContentFuzz {

using quenvail::fuzzing::Require;

constexpr size_t kMaxValues = 16;
constexpr std::string_view kPage = "<ol><li>a<li title=t data-x=y>b<ol><li id=h title=first>c</ol></ol>";
constexpr std::string_view kSheet =
    "ol { counter-reset: item } li { display: list-item; counter-increment: item } li::before { content: 'x' }";

bool IsValidUtf8(std::string_view text) {
    std::string storage;
    const std::string_view repaired = RepairUtf8(text, storage);
    return repaired.data() == text.data() && repaired.size() == text.size();
}

void CheckChildren(const TGlimmetElBeforeAfterBase& generated) {
    for (const TGlimmetElement* child : generated.Children()) {
        Require(child->Parent() == &generated);
        if (child->IsText()) {
            std::string text;
            child->CollectText(text);
            Require(!text.empty() && IsValidUtf8(text));
        } else {
            Require(dynamic_cast<const TGlimmetElImage*>(child) != nullptr);
            Require(!child->GetAttribute("src", "").empty());
        }
    }
    Require(IsValidUtf8(generated.ContentText()));
}

}  // namespace GeneratedContentFuzz

QUENVAIL_FUZZ_TARGET(GeneratedContentFuzz) {
    std::string storage;
    const std::string_view input = RepairUtf8(std::string_view(reinterpret_cast<const char*>(data), size), storage);
    RegisterGeneratedContent();
    testing::RecordingContainer container;
    container.Quiet = true;
    container.Features.width = 800;
    container.Features.height = 600;
    const std::unique_ptr<TGlimmetDocument> document =
        TGlimmetDocument::CreateFromString(kPage, &container, "html, body, ol { display: block }", kSheet);
    auto* host = dynamic_cast<TGlimmetHtmlTag*>(document->GetElementById("h"));
    Require(host != nullptr);
    auto* generated = dynamic_cast<TGlimmetElBeforeAfterBase*>(host->GetBeforeElement(false));
    Require(generated != nullptr);

    size_t start = 0;
    for (size_t count = 0; count < kMaxValues && start <= input.size(); ++count) {
        size_t end = input.find('\0', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view value = input.substr(start, end - start);
        start = end + 1;
        host->SetAttribute("title", value);
        TGlimmetStyle style;
        style.AddProperty(psid_content, value, "", false);
        generated->AddStyle(style);
        CheckChildren(*generated);
        if (count % 4 == 3) {
            document->RebuildRenderTree();
            Require(generated->RetiredCount() == 0);
        }
        // The re-cascade replays the sheet's rule: its content comes back.
        host->RefreshStyles();
        CheckChildren(*generated);
    }
    SetPseudoElementFactory(nullptr);
    return 0;
}
