/*
 * Keeps a comment out of the layout by answering null for its render item.
 */
#include "html/dom/Glimmet.ElComment.h"

#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

std::unique_ptr<TGlimmetRenderItem> TGlimmetElComment::CreateRenderItem(TGlimmetRenderItem*) { return nullptr; }

}  // namespace quenvail::html
