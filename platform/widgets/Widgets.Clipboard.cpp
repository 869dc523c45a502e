#include "platform/widgets/Widgets.Clipboard.h"

#include <gtk/gtk.h>

#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

namespace {
GtkClipboard* Board() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }
}  // namespace

void TClipboard::SetAsText(const std::string& text) {
    AssertMainThread("TClipboard::SetAsText");
    GtkClipboard* board = Board();
    gtk_clipboard_set_text(board, text.data(), static_cast<gint>(text.size()));
    // Every target of the text may be kept by the clipboard keeper at exit.
    gtk_clipboard_set_can_store(board, nullptr, 0);
}

std::string TClipboard::AsText() {
    AssertMainThread("TClipboard::AsText");
    gchar* text = gtk_clipboard_wait_for_text(Board());
    if (!text) return {};
    std::string result(text);
    g_free(text);
    return result;
}

bool TClipboard::HasText() {
    AssertMainThread("TClipboard::HasText");
    return gtk_clipboard_wait_is_text_available(Board()) != FALSE;
}

void TClipboard::Clear() {
    AssertMainThread("TClipboard::Clear");
    gtk_clipboard_clear(Board());
}

TClipboard& Clipboard() {
    static TClipboard clipboard;
    return clipboard;
}

void StoreClipboard() {
    AssertMainThread("StoreClipboard");
    // Without a keeper on the display this returns at once; the text goes with the process.
    gtk_clipboard_store(Board());
}

}  // namespace quenvail::widgets
