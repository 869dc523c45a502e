/*
 * Ties one accelerator key to a C callback, with closure_ doubling as the connected flag and owned
 * references keeping group and closure alive until Disconnect.
 */
#include "platform/widgets/Widgets.AccelBinding.h"

namespace quenvail::widgets {

void TAccelBinding::Connect(GtkAccelGroup* group, const TShortCut& shortcut, THandler handler,
                            gpointer data) {
    Disconnect();
    group_ = GTK_ACCEL_GROUP(g_object_ref(group));
    closure_ = g_cclosure_new(G_CALLBACK(handler), data, nullptr);
    // The new closure is floating; this reference outlasts the group's, so Disconnect can still
    // invalidate it.
    g_closure_ref(closure_);
    gtk_accel_group_connect(group_, shortcut.Key, shortcut.Modifiers, GTK_ACCEL_VISIBLE, closure_);
}

void TAccelBinding::Disconnect() {
    if (!closure_) return;
    gtk_accel_group_disconnect(group_, closure_);
    g_closure_invalidate(closure_);
    g_closure_unref(closure_);
    g_object_unref(group_);
    closure_ = nullptr;
    group_ = nullptr;
}

}  // namespace quenvail::widgets
