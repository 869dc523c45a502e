// The main menu, the list's context menu, the icon's menu and the Language menu.

#include "app/GUI.MainView.Actions.h"

#include "core/i18n/Core.Lang.h"

namespace quenvail::app {

namespace {

// The item is made without a caption, since its text and behaviour come from the action set on it.
widgets::TMenuItem& AddActionItem(widgets::TMenuItem& parent, const char* name, widgets::TAction* action) {
    widgets::TMenuItem& item = parent.Add({}, name);
    item.SetAction(action);
    return item;
}

}  // namespace

// The action pointers are read here, so the actions must have been created first. owned_ keeps the
// menus alive, while mmMain, pmOperations and pmTrayIcon are plain pointers into it.
void TMainActions::CreateMenus() {
    widgets::TForm& form = host_.MainForm();

    auto main = std::make_unique<widgets::TMainMenu>(&form);
    main->SetName("mmMain");
    // Taken before the move below, which leaves main empty.
    mmMain = main.get();
    owned_.push_back(std::move(main));
    widgets::TMenuItem& file = mmMain->Add("File", "mmiFile");
    AddActionItem(file, "mmiSaveToFile", acSaveToFile);
    AddActionItem(file, "mmiSettings", acSettings);
    AddActionItem(file, "mmiDeviceManager", acDeviceManager);
    file.AddSeparator();
    AddActionItem(file, "mmiQuit", acQuitApp);

    widgets::TMenuItem& view = mmMain->Add("View", "mmiView");
    AddActionItem(view, "mmiDarkMode", acDarkMode);
    // Gets no items in this method, like mmiLanguage further down, which BuildLanguageMenu fills.
    mmiVisibleColumns = &view.Add("Visible Columns", "mmiVisibleColumns");
    widgets::TMenuItem& mac = view.Add("MAC Address Format", "mmiMACFormat");
    AddActionItem(mac, "mmiMACDelimNone", acMACDelimNone);
    AddActionItem(mac, "mmiMACDelimColon", acMACDelimColon);
    AddActionItem(mac, "mmiMACDelimDash", acMACDelimDash);
    widgets::TMenuItem& spacing = view.Add("Row Spacing", "mmiRowSpacing");
    // The click handler captures only this, not the reference to the local spacing, so it stays
    // valid after this method returns. Group 2 keeps these radio items apart from the languages,
    // which use group 1.
    const auto spacingItem = [this, &spacing](const char* caption, const char* name) {
        widgets::TMenuItem& item = spacing.Add(caption, name);
        item.SetRadioItem(true);
        item.SetGroupIndex(2);
        item.SetAutoCheck(true);
        item.OnClick = [this](widgets::TMenuItem& clicked) { RowSpacingMenuItemClick(clicked); };
        return &item;
    };
    mmiRowSpacingCompact = spacingItem("Compact", "mmiRowSpacingCompact");
    mmiRowSpacingStandard = spacingItem("Standard", "mmiRowSpacingStandard");
    mmiRowSpacingExpanded = spacingItem("Expanded", "mmiRowSpacingExpanded");
    // Agrees with the initial value of TreeDensity, which is vdStandard.
    mmiRowSpacingStandard->SetChecked(true);

    widgets::TMenuItem& help = mmMain->Add("Help", "mmiHelp");
    AddActionItem(help, "mmiAbout", acAbout);
    AddActionItem(help, "mmiUserGuide", acHelp);
    AddActionItem(help, "mmiCheckForUpdates", acCheckForUpdates);
    help.AddSeparator();
    mmiLanguage = &help.Add("Language", "mmiLanguage");
    form.SetMenuBarWidget(mmMain->Widget());

    auto operations = std::make_unique<widgets::TPopupMenu>(&form);
    operations->SetName("pmOperations");
    pmOperations = operations.get();
    owned_.push_back(std::move(operations));
    AddActionItem(pmOperations->Items(), "pmiWebPage", acWebPage);
    AddActionItem(pmOperations->Items(), "pmiProperties", acProperties);
    AddActionItem(pmOperations->Items(), "pmiActivity", acActivity);

    auto tray = std::make_unique<widgets::TPopupMenu>(&form);
    tray->SetName("pmTrayIcon");
    pmTrayIcon = tray.get();
    owned_.push_back(std::move(tray));
    AddActionItem(pmTrayIcon->Items(), "pmiShowApp", acShowApp).SetDefault(true);
    pmTrayIcon->Items().AddSeparator();
    AddActionItem(pmTrayIcon->Items(), "pmiScanNow", acScanNow);
    // The same action objects as in the File menu, here and for acQuitApp below, so both menus run
    // the same command.
    AddActionItem(pmTrayIcon->Items(), "pmiSettings", acSettings);
    pmTrayIcon->Items().AddSeparator();
    AddActionItem(pmTrayIcon->Items(), "pmiQuit", acQuitApp);
}

// Needs mmiLanguage, so CreateMenus has to run first. Without a Lang object the menu stays empty,
// but the hook for shown forms is still set.
void TMainActions::BuildLanguageMenu() {
    if (core::Lang != nullptr) {
        // Each item's Tag is an index into this list, which LanguageMenuClick looks up again. The
        // list must therefore keep its order for as long as the items exist.
        languageNames_ = core::Lang->GetLanguages();
        const std::string& current = core::Lang->LanguageName();
        for (size_t i = 0; i < languageNames_.size(); ++i) {
            widgets::TMenuItem& item = mmiLanguage->Add(languageNames_[i]);
            item.SetRadioItem(true);
            item.SetGroupIndex(1);
            item.SetAutoCheck(true);
            item.Tag = static_cast<intptr_t>(i);
            item.SetChecked(languageNames_[i] == current);
            item.OnClick = [this](widgets::TMenuItem& clicked) { LanguageMenuClick(clicked); };
        }
    }
    // Every window is translated before it is first shown.
    widgets::TForm::SetShownHook([this](widgets::TForm& form) {
        // Translation comes first, so an OnFormShown handler already finds the form's texts
        // translated.
        TranslateForm(form);
        if (OnFormShown) OnFormShown(form);
    });
}

void TMainActions::LanguageMenuClick(widgets::TMenuItem& item) {
    // The range test protects the lookup below from a Tag that names no entry; the negative case
    // is tested before the cast, which would turn it into a huge number.
    if (item.Tag < 0 || static_cast<size_t>(item.Tag) >= languageNames_.size() || core::Lang == nullptr) return;
    // The name is read back from Lang afterwards, so the setting holds the language in force and
    // not merely the one asked for.
    core::Lang->SetLanguage(languageNames_[static_cast<size_t>(item.Tag)]);
    // Texts already shown keep the old language until the restart.
    host_.Settings().Language = core::Lang->LanguageName();
    // Comes after the setting is assigned, so that the new language is part of what is saved.
    SaveAndOfferRestart();
}

// Goes through the action behind the Quit items, so the session's end takes the same path as the
// user's command.
void TMainActions::EndSession() { acQuitApp->Execute(); }

}  // namespace quenvail::app
