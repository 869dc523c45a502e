#include "app/views/GUI.PartialEdit.h"

#include <string>

#include "app/views/GUI.Common.h"
#include "net/addr/NetUtil.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::app {

bool IsPartialInputValid(std::string_view partial, std::string_view comment) {
    // The address parser drops "-", "." and ":" and refuses the all-zero address, but reads
    // a pair that is not hexadecimal as a zero octet: "GG-BB-CC" would become a rule for
    // 00-BB-CC. Every other character must be a hexadecimal digit.
    for (const char c : partial)
        if (c != '-' && c != '.' && c != ':' && rtl::HexDigitValue(c) < 0) return false;
    net::THWAddr mac;
    if (!net::TryStrToHWAddr(std::string(partial) + "000000", mac)) return false;
    for (const char c : comment)
        if (static_cast<unsigned char>(c) > ' ') return true;
    return false;
}

TfmPartialInput::TfmPartialInput(widgets::TComponent* owner) : TfmBaseDialog(owner) {
    SetName("fmPartialInput");
    SetCaption(TranslateText("Partial Match"));
    SetBorderWidth(15);
    SetSize(1, 1);  // the window takes its content's natural size

    gbPartialInput = &Client().Add<widgets::TGroupBox>();
    gbPartialInput->Name = "gbPartialInput";
    gbPartialInput->SetBorderSpacing(4);
    auto& prompt = gbPartialInput->Add<widgets::TLabel>(
        TranslateText("Automatically approve devices whose MAC address starts with"));
    edPartial = &gbPartialInput->Add<widgets::TEdit>();
    edPartial->Name = "edPartial";
    edPartial->SetMaxLength(8);
    prompt.SetFocusControl(*edPartial);
    auto& commentLabel = gbPartialInput->Add<widgets::TLabel>(TranslateText("Comment"));
    edComment = &gbPartialInput->Add<widgets::TEdit>();
    edComment->Name = "edComment";
    commentLabel.SetFocusControl(*edComment);

    auto& buttons = AddButtonRow();
    btOK = &buttons.Add<widgets::TButton>(TranslateText("OK"), widgets::mrOk);
    btOK->Name = "btOK";
    btOK->SetDefault(true);
    btOK->OnClick = [this] { btOKClick(); };
    btCancel = &buttons.Add<widgets::TButton>(TranslateText("Cancel"), widgets::mrCancel);
    btCancel->Name = "btCancel";
    btCancel->SetCancel(true);
}

void TfmPartialInput::btOKClick() {
    if (IsPartialInputValid(edPartial->Text(), edComment->Text())) return;
    SetModalResult(widgets::mrNone);
    ShowError(TranslateText("Three octets of a MAC address and a comment are required"));
}

}  // namespace quenvail::app
