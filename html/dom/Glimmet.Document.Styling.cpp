// Styling a document: the first style pass of a new document, the full restyle with its
// batching, the media-feature check that decides whether one is due, and the dirty mark.

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.ScopeExit.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.FontFace.h"
#include "html/css/Glimmet.MediaQuery.h"
#include "html/css/Glimmet.Stylesheet.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

// Must run before ParseAuthorTexts, since applying the attributes is what queues the author texts.
// The pseudo-class is set first so that :root rules of the master sheet can match.
void TGlimmetDocument::ApplyMasterAndHints() {
    root_->SetPseudoClass(psid_root, true);
    root_->ApplyStylesheet(*masterSheet_);
    root_->ApplyAttributes();
}

void TGlimmetDocument::ParseAuthorTexts() {
    for (const TGlimmetCssText& css : cssTexts_) {
        std::unique_ptr<TGlimmetMediaQueryListList> media;
        // A sheet without a media text, or whose text yields no list, is parsed with a null list.
        if (!css.media.empty())
            if (std::unique_ptr<TGlimmetMediaQueryList> list = ParseMediaQueryList(css.media)) {
                media = std::make_unique<TGlimmetMediaQueryListList>();
                media->Add(std::move(list));
            }
        authorSheet_->Parse(css.text, css.baseUrl, quirksMode_, std::move(media), true);
    }
    // Sorting waits until every text is in, as the rules of all texts share one sheet.
    authorSheet_->SortAndIndex();
}

void TGlimmetDocument::StyleFirstTime() {
    // Read before any UpdateMedia call, so that all three sheets are judged against the same
    // features.
    if (container_) container_->GetMediaFeatures(mediaFeatures_);
    masterSheet_->UpdateMedia(mediaFeatures_);
    declaredStyles_.BeginPass();
    const TOnScopeExit endSteps([this] { declaredStyles_.EndPass(); });
    ApplyMasterAndHints();
    // The web fonts of the author sheet are registered at creation only.
    authorSheet_->FontFaces = &fontFaces_->Entries;
    {
        // The sheet borrows the registry's entries for this parse only; the scope exit takes the
        // pointer back even when parsing throws.
        TOnScopeExit detach([this] { authorSheet_->FontFaces = nullptr; });
        ParseAuthorTexts();
    }
    authorSheet_->UpdateMedia(mediaFeatures_);
    userSheet_->UpdateMedia(mediaFeatures_);
    root_->ApplyStylesheet(*authorSheet_);
    root_->ApplyStylesheet(*userSheet_);
    // The sheets are all applied by now, so sharing of declared styles ends before computing
    // starts; the scope exit above covers a throw on the way.
    declaredStyles_.EndPass();
    ComputeWholeTree();
}

void TGlimmetDocument::ComputeWholeTree() {
    styleSharing_.BeginPass();
    const TOnScopeExit endPass([this] { styleSharing_.EndPass(); });
    root_->ComputeStyles(true);
}

// Updates nest by count: after two BeginUpdate calls, three Invalidate calls only set the flag,
// and the second EndUpdate runs one restyle.
void TGlimmetDocument::Invalidate() {
    if (rebuilding_) return;
    if (updateCount_ > 0)
        restylePending_ = true;
    else
        Restyle();
}

void TGlimmetDocument::EndUpdate() {
    if (updateCount_ <= 0) return;
    if (--updateCount_ == 0 && restylePending_) {
        // Cleared before the restyle, so that a BeginUpdate and EndUpdate pair inside it, for
        // example in an OnChange handler, does not start another.
        restylePending_ = false;
        Restyle();
    }
}

void TGlimmetDocument::DropRenderTree() {
    // The elements let go of their items while these still exist; freeing the tree first would
    // leave them pointing at freed memory.
    ForEachElement([](TGlimmetElement* element) { element->ClearRenderItems(); });
    renderRoot_.reset();
    fixedBoxes_.clear();
    tableFixups_.clear();
}

void TGlimmetDocument::RemoveGenerated() {
    SweepElements([this](size_t, TGlimmetElement* element) {
        const int32_t tag = element->GetTag();
        if (tag != psid__tag_before && tag != psid__tag_after) return;
        // Forgotten while still linked, so that a hover on it passes to its parent.
        ForgetElement(element);
        // RemoveElement does not touch the parent's child list, so the link has to be cut here
        // first.
        if (TGlimmetElement* parent = element->Parent()) parent->RemoveChild(element);
        RemoveElement(element);
    });
}

// The order matters: the render tree goes before the elements its boxes point to, and generated
// and anonymous elements go before styles are reset, since the new pass makes its own. The
// selection does not survive a restyle.
void TGlimmetDocument::Restyle() {
    if (!root_) return;
    rebuilding_ = true;
    TOnScopeExit done([this] { rebuilding_ = false; });
    DropRenderTree();
    SelectionAnchor = SelectionFocus = WordOrigin = nullptr;
    AnchorOffset = FocusOffset = 0;
    AnchorIndex = FocusIndex = -1;
    Selecting = false;
    SelectedSet.clear();
    RemoveGenerated();
    RemoveAnonymousBoxes();
    ForEachElement([](TGlimmetElement* element) {
        // The recorded selectors belong to the sheets, so they are dropped before the old author
        // sheet is freed below.
        element->ClearUsedSelectors();
        element->ResetStyle();
        element->ClearCounters();
    });
    authorSheet_ = std::make_unique<TGlimmetStylesheet>();
    // ApplyMasterAndHints queues the texts again; without this, a page with two style elements
    // would parse four texts on its second pass.
    cssTexts_.clear();
    declaredStyles_.BeginPass();
    const TOnScopeExit endSteps([this] { declaredStyles_.EndPass(); });
    ApplyMasterAndHints();
    ParseAuthorTexts();
    if (container_) container_->GetMediaFeatures(mediaFeatures_);
    masterSheet_->UpdateMedia(mediaFeatures_);
    authorSheet_->UpdateMedia(mediaFeatures_);
    userSheet_->UpdateMedia(mediaFeatures_);
    root_->ApplyStylesheet(*authorSheet_);
    root_->ApplyStylesheet(*userSheet_);
    declaredStyles_.EndPass();
    ComputeWholeTree();
    BuildRenderTree();
    // rebuilding_ is still set here, so an Invalidate or MarkDirty called from the handler has no
    // effect.
    if (OnChange) OnChange(*this);
}

// Compares the host's features with those of the last style pass. As they are not stored, the
// answer stays true until a restyle reads them itself.
bool TGlimmetDocument::UpdateMediaFeatures() {
    if (!container_) return false;
    TGlimmetMediaFeatures now;
    container_->GetMediaFeatures(now);
    return authorSheet_->MediaChanged(mediaFeatures_, now) || masterSheet_->MediaChanged(mediaFeatures_, now) ||
           userSheet_->MediaChanged(mediaFeatures_, now);
}

void TGlimmetDocument::MarkDirty() {
    // Repeated marks fire OnChange once, until the dirty mark is cleared.
    if (rebuilding_ || dirty_) return;
    dirty_ = true;
    if (OnChange) OnChange(*this);
}

}  // namespace quenvail::html
