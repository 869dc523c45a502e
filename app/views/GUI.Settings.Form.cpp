// The settings dialog's form: its pages, navigation, checks and the actions it carries out
// itself (autostart, test e-mail, partial-MAC rules).

#include <algorithm>
#include <exception>
#include <optional>

#include "app/email/General.Email.h"
#include "crypto/Wirelo.Crypto.Functions.h"
#include "app/views/GUI.Common.h"
#include "app/views/GUI.PartialEdit.h"
#include "app/views/GUI.Settings.h"
#include "app/views/GUI.SharedStyle.h"
#include "core/catalog/Core.PartialMatch.h"
#include "net/addr/Core.Formatter.h"
#include "platform/os/Core.AutoRun.h"
#include "platform/os/OSUtil.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/widgets/Widgets.TrayIcon.h"

namespace quenvail::app {

namespace {

// A bold section head followed by a rule in the shared style's border colour. A head over a
// single field is that field's label for assistive technology (SetFocusControl).
widgets::TLabel& AddSectionHead(widgets::TContainer& page, const std::string& caption) {
    // The caption is the English text and is translated here, so callers pass it untranslated. The
    // returned label is for callers that have one field under the head; heads over several
    // controls ignore it.
    auto& label = page.Add<widgets::TLabel>(TranslateText(caption));
    label.SetBold(true);
    auto& rule = page.Add<widgets::TBevel>();
    // The colour is picked once, from the window colour in force while the dialog is being built.
    rule.SetColor(GetTokenColor(TStyleToken::stPlainBd, os::GetOSUtil().IsDarkWindowColor()));
    return label;
}

// The label is tied to the spin edit, so a caller only has to set the Name of the returned
// control. The bounds and the step go straight to the widget: 64, 256 and 64 give the values 64,
// 128, 192 and 256.
widgets::TSpinEdit& AddSpin(widgets::TContainer& page, const std::string& caption, int low, int high, int step) {
    auto& label = page.Add<widgets::TLabel>(TranslateText(caption));
    auto& spin = page.Add<widgets::TSpinEdit>(low, high, step);
    label.SetFocusControl(spin);
    return spin;
}

// Unlike AddSpin this also sets the Name, which callers pass equal to the member that keeps the
// pointer. The name is an identifier and is not translated; the caption is.
widgets::TCheckBox& AddCheck(widgets::TContainer& page, const char* name, const std::string& caption) {
    auto& box = page.Add<widgets::TCheckBox>(TranslateText(caption));
    box.Name = name;
    return box;
}

}  // namespace

// Builds the controls first, because everything after that writes to them. The adapter list and
// the enabled state of the email fields are left to FormShow, which runs when the dialog opens and
// so sees what the caller set in between.
TfmSettings::TfmSettings(widgets::TComponent* owner) : TfmBaseDialog(owner) {
    CreateControls();
    // What the form does once it is built: the autostart state, the tray's availability,
    // the retention items and the partial-MAC rules.
    cbAutoRun->SetChecked(os::AutoRunStatus().IsEnabled());
    // Without a notification area to show in, the choice has no effect, so the box is greyed.
    cbMinToTray->SetEnabled(widgets::IsTraySupported());
    // The order of the items is the meaning of the switch: index 0 is a month, 1 a year and 2 no
    // limit. A new item in the middle would shift the later ones.
    swRetention->SetItems({TranslateText("1 month"), TranslateText("1 year"), TranslateText("Indefinitely")});
    for (const auto& rule : core::GetPartialList()) AddPartialLine(rule.get());
    // No change event has set the state of Test, Delete and the password note yet, so it is
    // computed once here.
    UpdateActions();
    ShowPage(0);
}

// hvNavAnchorClick queues a call that captures this, with the form as its tag. Dropping the calls
// under that tag keeps one from running on a destroyed form.
TfmSettings::~TfmSettings() { rtl::MainDispatcher().RemoveQueued(this); }

// Builds the navigation view on the left, the header and the notebook on the right, and the OK row
// below. Handlers are only attached here; several of them end in UpdateActions, which reads
// controls of both the email and the whitelisting page, so they must not run before all pages
// exist.
void TfmSettings::CreateControls() {
    SetName("fmSettings");
    SetCaption(TranslateText("Settings"));
    SetBorderWidth(15);
    SetSize(910, 650);
    // Lets FormKeyDown see the page keys while a control inside a page has the focus.
    SetKeyPreview(true);
    OnKeyDown = [this](widgets::TForm&, widgets::TKeyEvent& key) { FormKeyDown(key); };
    OnShow = [this](widgets::TForm&) { FormShow(); };

    auto& body = Client().Add<widgets::TPanel>(widgets::TOrientation::Horizontal);
    body.SetExpand(true);
    body.SetSpacing(15);

    // The member owns the HTML view; the panel is only given its control. The same holds for
    // hvHeader and swRetention.
    hvNav = std::make_unique<TGlimmetHtmlView>();
    hvNav->Control().Name = "hvNav";
    hvNav->SetWidth(190);
    hvNav->SetOnAnchorClick([this](html::TGlimmetControlBase*, html::TGlimmetElement*, const std::string& url) {
        hvNavAnchorClick(url);
    });
    body.Insert(hvNav->Control());

    auto& right = body.Add<widgets::TPanel>();
    right.SetExpand(true);
    right.SetSpacing(10);
    hvHeader = std::make_unique<TGlimmetHtmlView>();
    hvHeader->Control().Name = "hvHeader";
    right.Insert(hvHeader->Control());

    nbPages = &right.Add<widgets::TNotebook>();
    nbPages->Name = "nbPages";
    nbPages->SetExpand(true);
    // The order of these calls fixes the page numbers. It has to match kPages, the "page:N" links
    // and the TSettingsPage values in CheckSettingsInput: the email page is the fourth, so its
    // number is 3. A page added or moved here must be added or moved there too.
    CreateGeneralPage(nbPages->AddPage("pgGeneral"));
    CreateScanningPage(nbPages->AddPage("pgScanning"));
    CreateNotificationsPage(nbPages->AddPage("pgNotifications"));
    CreateEmailPage(nbPages->AddPage("pgEmail"));
    CreateWhitelistingPage(nbPages->AddPage("pgWhitelisting"));

    auto& rule = Client().Add<widgets::TBevel>();
    rule.SetColor(GetTokenColor(TStyleToken::stPlainBd, os::GetOSUtil().IsDarkWindowColor()));
    auto& buttons = AddButtonRow();
    // The button carries mrOk, so a click closes the dialog unless btOKClick puts the modal result
    // back to mrNone.
    btOK = &buttons.Add<widgets::TButton>(TranslateText("OK"), widgets::mrOk);
    btOK->Name = "btOK";
    btOK->SetDefault(true);
    btOK->OnClick = [this] { btOKClick(); };
}

// The adapter box stays empty here, since the adapters are handed over by SetAdapters and listed
// in FormShow. The three check boxes need no handlers: nothing else on the form depends on them
// while it is open.
void TfmSettings::CreateGeneralPage(widgets::TPage& page) {
    page.SetSpacing(6);
    widgets::TLabel& adapterHead = AddSectionHead(page, "Network adapter");
    cmbIfList = &page.Add<widgets::TComboBox>();
    cmbIfList->Name = "cmbIfList";
    adapterHead.SetFocusControl(*cmbIfList);
    AddSectionHead(page, "User interface behaviour");
    cbMinToTray = &AddCheck(page, "cbMinToTray", "When closing, show in the notification area");
    cbAutoRun = &AddCheck(page, "cbAutoRun", "Start automatically with the operating system");
    cbAutoUpdate = &AddCheck(page, "cbAutoUpdate", "Automatically check for new versions");
    widgets::TLabel& retentionHead = AddSectionHead(page, "Data retention");
    swRetention = std::make_unique<TStateSwitch>();
    swRetention->Control().Name = "swRetention";
    swRetention->Drawn().SetSize(360, 28);
    page.Insert(swRetention->Control());
    retentionHead.SetFocusControl(swRetention->Control());
}

// The spin edits keep their numbers within the given bounds, which is why CheckSettingsInput looks
// at the range text alone on this page. The longest rescan interval, 1440 minutes, is one day.
void TfmSettings::CreateScanningPage(widgets::TPage& page) {
    page.SetSpacing(6);
    AddSectionHead(page, "Scanning options");
    seRescanFreq = &AddSpin(page, "Rescan interval (minutes)", 0, 1440, 10);
    seRescanFreq->Name = "seRescanFreq";
    seMaxThreads = &AddSpin(page, "Simultaneous scans", 64, 256, 64);
    seMaxThreads->Name = "seMaxThreads";
    seRetryAttempts = &AddSpin(page, "Discovery attempts", 1, 10, 1);
    seRetryAttempts->Name = "seRetryAttempts";
    cbDhcpMonitor = &AddCheck(page, "cbDhcpMonitor", "Instantly detect new devices joining the network");
    cbOnlineRecog = &AddCheck(page, "cbOnlineRecog",
                              "Online device recognition (sends device metadata to a cloud service)");
    widgets::TLabel& rangeHead = AddSectionHead(page, "Custom IP address ranges");
    edCustomRange = &page.Add<widgets::TEdit>();
    edCustomRange->Name = "edCustomRange";
    rangeHead.SetFocusControl(*edCustomRange);
    // Shows the two accepted ways of writing a range, separated by a comma: first and last address
    // (50 addresses here) and a network with its prefix length (256 addresses).
    edCustomRange->SetTextHint("10.0.0.1-10.0.0.50, 192.168.1.0/24");
}

void TfmSettings::CreateNotificationsPage(widgets::TPage& page) {
    page.SetSpacing(6);
    // Both take existing files only: the open dialog's default.
    widgets::TLabel& soundHead = AddSectionHead(page, "Play a sound on detection");
    fePlaySound = &page.Add<widgets::TFileNameEdit>();
    fePlaySound->Name = "fePlaySound";
    soundHead.SetFocusControl(*fePlaySound);
    widgets::TLabel& commandHead = AddSectionHead(page, "Run a command on detection");
    feExecCommand = &page.Add<widgets::TFileNameEdit>();
    feExecCommand->Name = "feExecCommand";
    commandHead.SetFocusControl(*feExecCommand);
    for (widgets::TFileNameEdit* edit : {fePlaySound, feExecCommand})
        edit->SetButtonName(TranslateText("Choose a file"));
}

// Each control whose value decides whether another is usable has a change handler: the two check
// boxes switch fields on and off, while the recipients, server and user name feed UpdateActions.
// The password has none, because neither the Test button nor the note below it depends on its
// text.
void TfmSettings::CreateEmailPage(widgets::TPage& page) {
    page.SetSpacing(6);
    cbEnableEmail = &AddCheck(page, "cbEnableEmail", "Send an email when unknown devices are detected");
    cbEnableEmail->OnChange = [this] { cbEnableEmailChange(); };
    cbEmailOnce = &AddCheck(page, "cbEmailOnce", "Email unidentified MAC addresses only once");
    edRecipients = &page.Add<widgets::TLabeledEdit>(TranslateText("To"));
    edRecipients->Name = "edRecipients";
    edRecipients->OnChange = [this] { UpdateActions(); };
    AddSectionHead(page, "Mail server");
    cbAutoSmtp = &AddCheck(page, "cbAutoSmtp", "Use automatic settings");
    cbAutoSmtp->OnChange = [this] { cbAutoSmtpChange(); };
    edMailServer = &page.Add<widgets::TLabeledEdit>(TranslateText("SMTP server"));
    edMailServer->Name = "edMailServer";
    edMailServer->OnChange = [this] { UpdateActions(); };
    auto& connLabel = page.Add<widgets::TLabel>(TranslateText("Connection"));
    cmbConnType = &page.Add<widgets::TComboBox>();
    cmbConnType->Name = "cmbConnType";
    // The position of an item is the connection type that ServerWithPort and EmailSettingsFor
    // receive: 0 unsecured, 1 STARTTLS, 2 TLS. The items are set before the handler is attached,
    // because the handler reads controls that are created further down.
    cmbConnType->SetItems({TranslateText("Unsecured"), TranslateText("Secure to regular port (STARTTLS)"),
                           TranslateText("Secure to dedicated port (TLS)")});
    cmbConnType->OnChange = [this] { cmbConnTypeChange(); };
    connLabel.SetFocusControl(*cmbConnType);
    edUserName = &page.Add<widgets::TLabeledEdit>(TranslateText("Username"));
    edUserName->Name = "edUserName";
    edUserName->OnChange = [this] { UpdateActions(); };
    edPassword = &page.Add<widgets::TLabeledEdit>(TranslateText("Password"));
    edPassword->Name = "edPassword";
    edPassword->SetPasswordMode(true);
    // The mail client never sends a password over a connection without TLS.
    lbPlainPassword = &page.Add<widgets::TLabel>(TranslateText("The password is not sent without TLS"));
    lbPlainPassword->Name = "lbPlainPassword";
    // Hidden until UpdateActions finds a user name together with the unsecured connection.
    lbPlainPassword->SetVisible(false);
    btTest = &page.Add<widgets::TButton>(TranslateText("Test"));
    btTest->Name = "btTest";
    btTest->OnClick = [this] { acTestEmailExecute(); };
}

// Rules added or deleted on this page go to the shared list at once, not on OK, so closing the
// dialog another way does not take them back.
void TfmSettings::CreateWhitelistingPage(widgets::TPage& page) {
    page.SetSpacing(6);
    cbAutoKnownLaa = &AddCheck(page, "cbAutoKnownLaa", "Automatically mark locally administered addresses as known");
    widgets::TLabel& partialHead = AddSectionHead(page, "Partial match (first 3 MAC octets)");
    lbPartialMatch = &page.Add<widgets::TListView>();
    lbPartialMatch->Name = "lbPartialMatch";
    partialHead.SetFocusControl(*lbPartialMatch);
    lbPartialMatch->SetShowHeadings(false);
    // Several rows can be removed in one go; acDelPartialExecute walks the whole selection.
    lbPartialMatch->SetMultiSelect(true);
    lbPartialMatch->SetExpand(true);
    lbPartialMatch->OnSelectionChange = [this] { UpdateActions(); };
    auto& buttons = page.Add<widgets::TPanel>(widgets::TOrientation::Horizontal);
    buttons.SetExpand(false);
    buttons.SetSpacing(6);
    btAdd = &buttons.Add<widgets::TButton>(TranslateText("Add..."));
    btAdd->Name = "btAdd";
    btAdd->OnClick = [this] { acAddPartialExecute(); };
    btDelete = &buttons.Add<widgets::TButton>(TranslateText("Delete"));
    btDelete->Name = "btDelete";
    btDelete->OnClick = [this] { acDelPartialExecute(); };
}

// Keeps the pointer, not a copy, so the list must stay alive at least until FormShow has read it.
// Call this before showing the dialog, since the box is filled there. A null list is allowed and
// leaves the box empty.
void TfmSettings::SetAdapters(const std::string& adapterName, const net::TIfList* adapters) {
    adapterName_ = adapterName;
    adapters_ = adapters;
}

int32_t TfmSettings::PageIndex() const { return nbPages->PageIndex(); }

// The one place that changes the page, so notebook, navigation and header stay in step. Both views
// are rebuilt from the index, which moves the highlight in the navigation. The index must be a
// valid notebook page; PageFromLink and PageForKey return -1 for anything else and their callers
// stop there.
void TfmSettings::ShowPage(int32_t index) {
    nbPages->SetPageIndex(index);
    // The constructor calls this before the window is shown, when there is nothing to focus yet.
    if (Visible()) nbPages->Page(index).FocusFirstControl();
    hvNav->ShowBody(BuildSettingsNavHtml(index), SettingsNavCss);
    hvHeader->ShowBody(BuildSettingsHeaderHtml(index), GetSharedCss() + std::string(SettingsHeaderCss));
}

// Runs at each showing, hence the Clear before the adapters are added again. It also brings the
// email fields in line with the values the check boxes have by now.
void TfmSettings::FormShow() {
    cmbIfList->Clear();
    const std::vector<const net::TIfItem*> listed = ListedAdapters(adapters_);
    for (const net::TIfItem* item : listed) cmbIfList->AddItem(AdapterLine(*item));
    // Rows are added in the order of listed, so a position in that vector is also the row in the
    // box. The result is -1, no selection, when no adapter fits, and CheckSettingsInput then asks
    // for one if no name was stored either.
    cmbIfList->SetItemIndex(PreselectedAdapter(listed, adapterName_));
    cbEnableEmailChange();
    fePlaySound->SetFilter(TranslateText("Audio files") + std::string(SoundFilterPatterns));
}

// Only a page key is marked as handled; other keys go on to the focused control, so plain Tab
// still moves between fields.
void TfmSettings::FormKeyDown(widgets::TKeyEvent& key) {
    const int32_t page = PageForKey(PageIndex(), key.Key, key.Shift);
    if (page < 0) return;
    ShowPage(page);
    key.Handled = true;
}

void TfmSettings::hvNavAnchorClick(const std::string& url) {
    const int32_t page = PageFromLink(url);
    if (page < 0) return;
    // The view is still handling the click: the page changes after it.
    rtl::MainDispatcher().Queue([this, page] { ShowPage(page); }, this);
}

// First link of a chain: it sets the fields that depend on this box alone, then cbAutoSmtpChange
// sets the server fields, which depend on both boxes, and that ends in UpdateActions. FormShow
// calls it to refresh the whole page.
void TfmSettings::cbEnableEmailChange() {
    const bool enabled = cbEnableEmail->Checked();
    cbAutoSmtp->SetEnabled(enabled);
    cbEmailOnce->SetEnabled(enabled);
    edRecipients->SetEnabled(enabled);
    cbAutoSmtpChange();
}

void TfmSettings::cbAutoSmtpChange() {
    // The server fields matter only when email is on and the settings are not automatic. With
    // email off they stay grey whatever the automatic box says.
    const bool enabled = cbEnableEmail->Checked() && !cbAutoSmtp->Checked();
    edMailServer->SetEnabled(enabled);
    edUserName->SetEnabled(enabled);
    edPassword->SetEnabled(enabled);
    cmbConnType->SetEnabled(enabled);
    UpdateActions();
}

// Choosing a connection also rewrites the port: "mail.example.org:25" becomes
// "mail.example.org:587" when STARTTLS is picked. A port typed by hand is replaced as well.
void TfmSettings::cmbConnTypeChange() {
    edMailServer->SetText(ServerWithPort(edMailServer->Text(), cmbConnType->ItemIndex()));
    UpdateActions();
}

// Recomputes the three dependent states from the controls each time and keeps nothing in between,
// so it can be called after any change and in any order, once all pages exist.
void TfmSettings::UpdateActions() {
    btTest->SetEnabled(
        CanTestEmail(cbEnableEmail->Checked(), cbAutoSmtp->Checked(), edMailServer->Text(), edRecipients->Text()));
    btDelete->SetEnabled(lbPartialMatch->SelCount() > 0);
    // Index 0 is the unsecured connection; -1, nothing chosen, does not bring up the note. Without
    // a user name there is no login, so the note would only distract.
    lbPlainPassword->SetVisible(cmbConnType->ItemIndex() == 0 && !edUserName->Text().empty());
}

// Maps a failed check to the control to focus. The default branch also takes None, but btOKClick
// returns to its normal path before asking for that one.
widgets::TControl& TfmSettings::FieldControl(TSettingsField field) const {
    switch (field) {
        case TSettingsField::Recipients: return *edRecipients;
        case TSettingsField::MailServer: return *edMailServer;
        case TSettingsField::CustomRange: return *edCustomRange;
        default: return *cmbIfList;
    }
}

// Runs before the dialog closes. It checks the input first and touches the system only when that
// passes, so a refused form leaves autostart as it was. Both failure paths set mrNone, which
// cancels the closing that the button's mrOk asked for.
void TfmSettings::btOKClick() {
    TSettingsInput input;
    // The name given by the caller counts as a choice too: the check fails only when it is empty
    // and no row is selected.
    input.AdapterName = adapterName_;
    input.AdapterIndex = cmbIfList->ItemIndex();
    input.EnableEmail = cbEnableEmail->Checked();
    input.AutoSmtp = cbAutoSmtp->Checked();
    input.Recipients = edRecipients->Text();
    input.MailServer = edMailServer->Text();
    input.CustomRange = edCustomRange->Text();
    const TSettingsCheck check = CheckSettingsInput(input);
    if (check.Field != TSettingsField::None) {
        SetModalResult(widgets::mrNone);
        // The page is switched before the message, so the user sees the field in question behind
        // the box and it can take the focus afterwards.
        ShowPage(check.Page);
        ShowError(check.Argument.empty() ? TranslateText(check.Text)
                                         : rtl::Format(TranslateText(check.Text), check.Argument));
        // Focused after the box: a modal box makes this window insensitive, which takes
        // the focus from its controls.
        if (check.Field == TSettingsField::IfList)
            // A drop-down list takes the focus through its button: the page's first control.
            nbPages->Page(check.Page).FocusFirstControl();
        else
            FieldControl(check.Field).SetFocus();
        return;
    }
    // Changing autostart can fail in the system. The dialog then stays open with the user's input
    // intact, and the box below is not ticked.
    try {
        os::AutoRunStatus().SetEnabled(cbAutoRun->Checked());
    } catch (const std::exception& error) {
        SetModalResult(widgets::mrNone);
        ShowException(error);
        return;
    }
    // A program started with the session goes to the notification area when closed.
    if (cbAutoRun->Checked()) cbMinToTray->SetChecked(true);
}

// Sends with what the fields hold now, before anything is saved, so the user can try settings out.
// The call returns only when the attempt is over. It ends in one of three ways: success, a
// question about an untrusted certificate, or an error with its detail.
void TfmSettings::acTestEmailExecute() {
    // An unset connection box gives -1, which max turns into 0, the unsecured type.
    const TEmailSettings settings =
        EmailSettingsFor({cbAutoSmtp->Checked(), edMailServer->Text(), std::max(cmbConnType->ItemIndex(), 0),
                          edUserName->Text(), edPassword->Text(), CaFile, CertificatePins, RelayUrl, RelaySender});
    TEmailMessage message;
    message.Subject = TranslateText("Test message from Quenvail");
    message.Body = message.Subject;
    message.Recipients = edRecipients->Text();
    std::string error;
    std::optional<crypto::tls::TWireloTlsCertificateVerdict> refused;
    // On failure, error holds the detail and refused is filled only if a certificate was turned
    // down; the two cases are told apart below.
    if (GetEmailSender().Send(settings, std::move(message), error, &refused)) {
        ShowSuccess(TranslateText("Email sent successfully"));
        return;
    }
    // An untrusted key the user can vouch for: a self-signed server on the LAN has no other
    // way in. Yes pins it for this server and port; the next Test and the alerts use it.
    if (refused && !settings.AutoSmtp && !refused->LeafKeyFingerprint.empty()) {
        // The fingerprint is shown as hex pairs joined by colons, so the user can compare it with
        // the one on the server. The port comes from EmailPort both here and in the pin, so what
        // is confirmed is exactly what gets stored.
        if (ConfirmWarningFmt(TranslateText("The mail server %s sent a certificate that is not trusted (%s). Its subject is "
                                            "%s and the SHA-256 fingerprint of its key is %s. Trust this server?"),
                              TranslateText("Trust"), TranslateText("Cancel"),
                              settings.Server + ":" + std::to_string(EmailPort(settings)), refused->Text,
                              refused->LeafSubject, crypto::BytesToHex(refused->LeafKeyFingerprint, ":")))
            CertificatePins = WithCertificatePin(CertificatePins, settings.Server, EmailPort(settings),
                                                 refused->LeafKeyFingerprint);
        // No error box follows for either answer: the question has already told the user why the
        // sending failed.
        return;
    }
    // The detail is text (a server's reply may hold "<user@host>"): the box escapes it.
    ShowErrorHtml(core::HtmlEscape(TranslateText("Email sending failed")), error);
}

// The row keeps the rule's address as its data, and acDelPartialExecute uses it to find the rule
// again. The rule belongs to the partial list, so the row must go when the rule does.
void TfmSettings::AddPartialLine(const void* rule) {
    const auto& item = *static_cast<const core::TPartialItem*>(rule);
    lbPartialMatch->AddItem(item.ToString(net::GetFormatter()), item.Info, const_cast<void*>(rule));
}

// Asks for a prefix and a comment, stores the rule and only then adds its row, so the list on
// screen never shows a rule that was refused.
void TfmSettings::acAddPartialExecute() {
    TfmPartialInput input(this);
    if (input.ShowModal() != widgets::mrOk) return;
    net::THWAddr mac;
    // The parser wants a whole address, so three zero octets are appended to the three typed ones:
    // "A1B2C3" is read as A1B2C3000000, and the copy below keeps A1, B2 and C3.
    if (!net::TryStrToHWAddr(input.edPartial->Text() + "000000", mac)) return;
    auto rule = std::make_unique<core::TPartialItem>();
    std::copy_n(mac.Bytes.begin(), 3, rule->Prefix.begin());
    rule->Info = input.edComment->Text();
    // Taken before the move, which leaves rule empty. The object itself stays where it is when its
    // ownership passes on, so the address still holds for the new row.
    core::TPartialItem* stored = rule.get();
    try {
        core::GetPartialList().AddItem(std::move(rule));
    } catch (const std::exception&) {
        // The database keeps one rule per prefix; the refused rule is freed with rule.
        ShowError(TranslateText("Duplicates are not allowed"));
        return;
    }
    AddPartialLine(stored);
}

void TfmSettings::acDelPartialExecute() {
    const std::vector<int> selected = lbPartialMatch->SelectedIndexes();
    // Goes from the last selected row to the first: removing row 4 leaves row 1 in place, while
    // removing row 1 first would turn row 4 into row 3.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        // The rule goes first because its address is read from the row, which is gone after the
        // next line.
        core::GetPartialList().DeleteItem(static_cast<const core::TPartialItem*>(lbPartialMatch->ItemData(*it)));
        lbPartialMatch->DeleteItem(*it);
    }
    // The selected rows no longer exist, so Delete has to be greyed again.
    UpdateActions();
}

}  // namespace quenvail::app
