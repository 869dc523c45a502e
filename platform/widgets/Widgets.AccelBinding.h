#pragma once
// One shortcut connected to an accelerator group, as an action or a menu item of its own
// registers it: the group is held while the key is connected, and the closure is
// invalidated when the binding ends, so a key never reaches an owner that is gone.

#include <gtk/gtk.h>

#include "platform/widgets/Widgets.Actions.Text.h"

namespace quenvail::widgets {

class TAccelBinding {
public:
    using THandler = gboolean (*)(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer);

    TAccelBinding() = default;
    ~TAccelBinding() { Disconnect(); }
    TAccelBinding(const TAccelBinding&) = delete;
    TAccelBinding& operator=(const TAccelBinding&) = delete;

    bool Connected() const { return closure_ != nullptr; }
    // Connects shortcut in group to handler(…, data); a binding already connected is
    // disconnected first.
    void Connect(GtkAccelGroup* group, const TShortCut& shortcut, THandler handler, gpointer data);
    void Disconnect();

private:
    GClosure* closure_ = nullptr;
    GtkAccelGroup* group_ = nullptr;
};

}  // namespace quenvail::widgets
