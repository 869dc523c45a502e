// The box's page and layout: the message row, the body's height limit in the work area,
// widening a tall message before it scrolls, and the place on the owner's monitor.

#include <algorithm>
#include <cmath>

#include "app/views/GUI.MessageBox.h"
#include "core/probe/Core.HtmlText.h"
#include "html/dom/Glimmet.Document.h"
#include "platform/widgets/Widgets.Placement.h"
#include "platform/widgets/Widgets.Screen.h"

namespace quenvail::app {

namespace {

bool IsBoxDark() {
    if (BoxSetup.SchemeOverride == 1) return false;
    if (BoxSetup.SchemeOverride == 2) return true;
    return IsDarkColors();
}

}  // namespace

void TfmBox::BuildPage() {
    const bool dark = IsBoxDark();
    // An error takes over both picture and text; once errorText_ is empty again, the same code
    // restores the message. The error is plain text and is converted, while the message is already
    // HTML.
    const std::string picture = errorText_.empty() ? iconHtml_ : BoxIconHtml(TBoxKind::bkError, "");
    const std::string text = errorText_.empty() ? messageHtml_ : core::TextToHtml(errorText_);
    const std::string row = "<div class=\"row\">" + picture + "<div>" + text + "</div></div>";
    const std::string css = GetSharedCss() + ".row>img+div{padding-top:6px}" + BoxSetup.ExtraCss;
    body_->LoadPage(StandardPage(row, css, FormFontCss(*body_)),
                    dark ? html::TGlimmetColorScheme::pcsDark : html::TGlimmetColorScheme::pcsLight);
    // FitHeight comes first because it works out Scrollable, which decides below whether the body
    // takes the Tab key.
    body_->FitHeight();
    body_->DescribePage();
    body_->Drawn().SetTabStop(body_->Scrollable);
}

widgets::TScreenRect TfmBox::WorkArea() const {
    return widgets::WorkAreaOf(OwnerForm());
}

void TfmBox::LimitViewHeight() {
    const int height = WorkArea().Height();
    // With a work area 1000 high, no scaling and a stack of 100, the limit is min(600, 812) = 600;
    // a stack of 400 gives min(600, 512) = 512. It never falls below 80.
    body_->MaxHeight = std::max(Scaled(80), std::min(height * 6 / 10, height - Scaled(stackHeight_ + 88)));
    body_->MinHeight = 0;
}

void TfmBox::LayOut() {
    int buttonsWidth = Scaled(8) * (static_cast<int>(buttons_.size()) - 1);
    for (const widgets::TButton* button : buttons_) buttonsWidth += widgets::PreferredWidth(*button);
    int optionsWidth = 0;
    for (const widgets::TRadioButton* radio : radios_) optionsWidth = std::max(optionsWidth, widgets::PreferredWidth(*radio));
    if (checkBox_) optionsWidth = std::max(optionsWidth, widgets::PreferredWidth(*checkBox_));

    const int usable = WorkArea().Width() - Scaled(56);
    const int wanted = std::max(Scaled(440), std::max(buttonsWidth, Scaled(indent_) + optionsWidth));
    LimitViewHeight();
    // The work area caps the width, but never below what the button row needs.
    body_->SetWidth(std::min(wanted, std::max(usable, buttonsWidth)));
    BuildPage();

    for (const int step : {560, 720}) {
        // A message taller than 160 is tried at 560 and then at 720. FitHeight refreshes
        // NaturalHeight after each step, so widening stops as soon as the text is low enough, and
        // a step never narrows the body.
        if (body_->NaturalHeight <= Scaled(160)) break;
        const int width = std::min(Scaled(step), usable);
        if (body_->RequestedWidth() < width) {
            body_->SetWidth(width);
            body_->FitHeight();
        }
    }
    if (html::TGlimmetDocument* document = body_->GetDocument()) {
        const int width = body_->RequestedWidth();
        // Content that cannot wrap may still be wider than the view: 500 in a width of 440 gives
        // 60, and the body grows to 500 if the work area allows it.
        const int d = static_cast<int>(std::ceil(document->ContentWidth() * body_->GetScale())) - width;
        if (d > 0) {
            body_->SetWidth(std::min(width + d, std::max(usable, width)));
            body_->FitHeight();
        }
    }
    // Repeated after BuildPage because the widening above may have changed Scrollable.
    body_->Drawn().SetTabStop(body_->Scrollable);
    body_->DescribePage();
    laidOut_ = true;
    PlaceBox();
}

void TfmBox::PlaceBox() {
    const widgets::TPoint size = widgets::PreferredFormSize(*this);
    const widgets::TScreenRect work = WorkArea();
    const widgets::TRect workRect{work.Left, work.Top, work.Width(), work.Height()};
    widgets::TForm* owner = OwnerForm();
    const widgets::TRect reference = owner ? owner->Bounds() : workRect;
    const widgets::TPoint place = widgets::CenteredPosition(size.X, size.Y, reference, workRect);
    SetBounds(place.X, place.Y, size.X, size.Y);
}

}  // namespace quenvail::app
