#pragma once
// The document that owns a tree of elements. So far it holds what the elements reach: its
// host container, the quirks mode, the owning list of every registered element with its
// removal, the root's language test, the font cache, the render items registered for the table
// fix-up and the dirty mark; building from text, styling and layout come with the document model.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/base/Glimmet.FontDescription.h"
#include "html/base/Glimmet.Types.h"
#include "html/canvas/Glimmet.CanvasHandles.h"

namespace quenvail::html {

class TGlimmetContainer;
class TGlimmetElement;
class TGlimmetRenderItem;

class TGlimmetDocument {
public:
    // The container is not owned and may be nullptr.
    TGlimmetDocument(TGlimmetContainer* container, uint8_t quirksMode);
    ~TGlimmetDocument();
    TGlimmetDocument(const TGlimmetDocument&) = delete;
    TGlimmetDocument& operator=(const TGlimmetDocument&) = delete;

    TGlimmetContainer* Container() const { return container_; }
    uint8_t QuirksMode() const { return quirksMode_; }  // 0 no quirks, 1 quirks, 2 limited
    TGlimmetElement* Root() const { return root_; }
    void SetRoot(TGlimmetElement* root) { root_ = root; }

    // The document owns the element from now on; answers it.
    TGlimmetElement* RegisterElement(std::unique_ptr<TGlimmetElement> element);
    // Frees the element and its whole subtree; the caller has taken it out of its parent.
    void RemoveElement(TGlimmetElement* element);
    // Drops every reference the document keeps to the element, without freeing it.
    void ForgetElement(TGlimmetElement* element);
    size_t ElementCount() const { return elements_.size(); }

    // The :lang() test against the root element's lang attribute.
    bool LangMatches(std::string_view language) const;

    void AddTableFixup(TGlimmetRenderItem* item) { tableFixups_.push_back(item); }
    const std::vector<TGlimmetRenderItem*>& TableFixups() const { return tableFixups_; }

    // The font for the description from the document's cache, made through the container
    // on first use; size 0 or no container gives no font (0) and zero metrics. The cache
    // owns the font.
    TGlimmetFont GetFont(const TGlimmetFontDescription& description, TGlimmetFontMetrics& metrics);

    // The render tree must be built again.
    void MarkDirty() { dirty_ = true; }
    bool IsDirty() const { return dirty_; }

private:
    TGlimmetContainer* container_;
    uint8_t quirksMode_;
    TGlimmetElement* root_ = nullptr;
    std::vector<std::unique_ptr<TGlimmetElement>> elements_;
    std::vector<TGlimmetRenderItem*> tableFixups_;
    bool dirty_ = false;
    struct TCachedFont {
        TGlimmetFont font = 0;
        TGlimmetFontMetrics metrics;
    };
    std::unordered_map<std::string, TCachedFont> fonts_;
};

}  // namespace quenvail::html
