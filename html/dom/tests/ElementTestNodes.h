#pragma once
// Small elements for the element-base tests: a node that keeps children and counts the
// style calls the base makes on it, and a recording render-item factory.

#include <memory>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html::elementtest {

class TestNode : public TGlimmetElement {
public:
    explicit TestNode(TGlimmetDocument* document, int32_t tag = kNoStringId) : TGlimmetElement(document), tag_(tag) {}

    bool AppendChild(TGlimmetElement* element) override {
        element->SetParent(this);
        MutableChildren().push_back(element);
        return true;
    }
    bool InsertChild(TGlimmetElement* element, TGlimmetElement* before) override {
        auto& children = MutableChildren();
        element->SetParent(this);
        children.insert(std::find(children.begin(), children.end(), before), element);
        return true;
    }
    int32_t GetTag() const override { return tag_; }
    void RefreshStyles() override { ++refreshed; }
    void ComputeStyles(bool) override { ++computed; }
    bool HidesChild(const TGlimmetElement*) const override { return hidesChildren; }

    int refreshed = 0;
    int computed = 0;
    bool hidesChildren = false;

private:
    int32_t tag_;
};

// The nodes of one test, owned by their document.
class NodeTree {
public:
    NodeTree() : document(nullptr, 0) {}
    TestNode* Add(TestNode* parent, TGlimmetDisplay display = TGlimmetDisplay::Block, int32_t tag = kNoStringId) {
        auto* node = static_cast<TestNode*>(document.RegisterElement(std::make_unique<TestNode>(&document, tag)));
        node->WritableCss().display = display;
        if (parent) parent->AppendChild(node);
        return node;
    }
    TGlimmetDocument document;
};

// A render item that says which class the element asked for.
class RecordingItem : public TGlimmetRenderItem {
public:
    RecordingItem(TGlimmetRenderClass kind, TGlimmetElement* element) : TGlimmetRenderItem(element), Kind(kind) {}
    TGlimmetRenderClass Kind;
};

// Installs the recording factory for one scope; every item made is counted.
class RecordingFactoryScope {
public:
    RecordingFactoryScope() {
        made = 0;
        SetRenderItemFactory(&Make);
    }
    ~RecordingFactoryScope() { SetRenderItemFactory(nullptr); }
    static inline int made = 0;

private:
    static std::unique_ptr<TGlimmetRenderItem> Make(TGlimmetRenderClass kind, TGlimmetElement* element) {
        ++made;
        return std::make_unique<RecordingItem>(kind, element);
    }
};

}  // namespace quenvail::html::elementtest
