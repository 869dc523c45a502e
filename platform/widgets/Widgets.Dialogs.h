#pragma once
// The open and save dialogs: the toolkit's own file chooser in a window of the program (not
// the desktop portal), with the filters of a filter text (Widgets.Dialogs.Filter.h), a
// starting folder and name, and on saving the default extension and the overwrite question.
//
// Execute runs the chooser modally (a nested loop: timers and queued calls keep running)
// and answers true with the chosen name in FileName, false when the user cancels.
// Main thread only.

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/widgets/Widgets.Dialogs.Filter.h"

namespace quenvail::widgets {

class TFileDialog {
public:
    virtual ~TFileDialog() = default;

    std::string Title;       // empty: the toolkit's own title
    std::string InitialDir;  // the folder shown first when FileName names none
    std::string FileName;    // in: the proposed name (with or without a folder); out: chosen
    // 1-based index of the filter shown first; after Execute, the one the user left chosen.
    int FilterIndex = 1;
    // The window the dialog stays above; null: the window that has the focus, if any.
    GtkWindow* Owner = nullptr;

    // Parses the filter text at once: a malformed one throws EWidgetError and leaves the
    // earlier filters.
    void SetFilter(const std::string& filter);
    const std::string& Filter() const { return filter_; }
    const std::vector<TFileFilter>& Filters() const { return filters_; }

    bool Execute();

    // While Execute runs: the chooser (for tests that answer it without typing), else null.
    GtkWidget* Chooser() const { return chooser_; }

protected:
    virtual GtkFileChooserAction Action() const = 0;
    virtual const char* AcceptLabel() const = 0;
    virtual void Prepare(GtkFileChooser* chooser);
    // The accepted name becomes FileName; false keeps the chooser open.
    virtual bool Accept(GtkFileChooser* chooser, const std::string& chosen);

    // The filter the user has chosen in the chooser, or null.
    const TFileFilter* ChosenFilter(GtkFileChooser* chooser) const;

private:
    static void OnResponse(GtkDialog* dialog, gint response, gpointer self);

    std::string filter_;
    std::vector<TFileFilter> filters_;
    std::vector<GtkFileFilter*> gtkFilters_;  // while Execute runs, in filters_ order
    GtkWidget* chooser_ = nullptr;
    std::string accepted_;
};

// Chooses an existing file.
class TOpenDialog : public TFileDialog {
protected:
    GtkFileChooserAction Action() const override { return GTK_FILE_CHOOSER_ACTION_OPEN; }
    const char* AcceptLabel() const override;
};

// Chooses a name to write to.
class TSaveDialog : public TFileDialog {
public:
    // Added to a name without an extension (".txt" or "txt"); see AddDefaultExtension.
    std::string DefaultExt;
    // Asks before an existing file is replaced: the name as typed or as the default
    // extension completed it.
    bool OverwritePrompt = true;

protected:
    GtkFileChooserAction Action() const override { return GTK_FILE_CHOOSER_ACTION_SAVE; }
    const char* AcceptLabel() const override;
    void Prepare(GtkFileChooser* chooser) override;
    bool Accept(GtkFileChooser* chooser, const std::string& chosen) override;
};

}  // namespace quenvail::widgets
