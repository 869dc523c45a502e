// The container's events as the view's: link activations (in-page anchors scroll the
// view), element clicks and fetches.
#include <algorithm>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/view/Glimmet.HtmlView.Core.h"
#include "html/view/Glimmet.NativeContainer.h"

namespace quenvail::html {

TGlimmetElement* TGlimmetHtmlViewCore::FindAnchorTarget(std::string_view name) const {
    // The name as written is tried first, so an anchor whose own name contains '+' or '%' is found
    // without any decoding.
    if (TGlimmetElement* target = Document->GetAnchorTarget(name)) return target;
    // Fragments are often written percent-encoded, with '+' for a blank.
    std::string plus(name);
    std::replace(plus.begin(), plus.end(), '+', ' ');
    // Blanks go in before decoding, so "a+b" becomes "a b" while "a%2Bb" keeps its plus. When
    // nothing changed, the lookup that just failed is not repeated.
    const std::string decoded = PercentDecodeUrl(plus);
    return decoded == name ? nullptr : Document->GetAnchorTarget(decoded);
}

void TGlimmetHtmlViewCore::JumpToAnchor(std::string_view name) {
    const TGlimmetElement* target = FindAnchorTarget(name);
    const TGlimmetRenderItem* item = target != nullptr ? target->FirstRenderItem() : nullptr;
    if (item == nullptr) return;
    const float limit = std::max(0.0f, DocumentHeight - ViewHeight());
    // In a document 1000 high with a view of 400, an anchor at 900 scrolls only to 600. The limit
    // is never below 0, which keeps the bounds of the clamp in order.
    SetScrollTop(std::clamp(item->GetBorderBoxPlacement().y, 0.0f, limit));
    AnchorJumpTime = Now();
    Invalidate();
}

void TGlimmetHtmlViewCore::HandleAnchorClick(TGlimmetElement* element, const std::string& url) {
    // A lone "#" carries no name and goes to the handler like other links. A fragment that matches
    // no anchor still ends here.
    if (url.size() > 1 && url[0] == '#' && Document) {
        JumpToAnchor(std::string_view(url).substr(1));
        return;
    }
    if (OnAnchorClick) OnAnchorClick(Sender, element, url);
}

bool TGlimmetHtmlViewCore::HandleElementClick(TGlimmetElement* element) {
    return OnElementClick ? OnElementClick(Sender, element) : false;
}

void TGlimmetHtmlViewCore::HandleFetchUrl(const std::string& url, rtl::TStream& stream, bool& success) {
    if (OnFetchUrl) OnFetchUrl(Sender, url, stream, success);
}

}  // namespace quenvail::html
