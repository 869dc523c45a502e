// The document's render tree.

#include <memory>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

void TGlimmetDocument::BuildRenderTree() {
    renderRoot_ = root_->CreateRenderItem(nullptr);
    if (!renderRoot_) return;
    TGlimmetRenderItem* replacement = renderRoot_->Init();
    if (replacement != renderRoot_.get()) renderRoot_.reset(replacement);
}

}  // namespace quenvail::html
