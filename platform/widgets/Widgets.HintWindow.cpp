// The hint window over a GTK pop-up window with a drawing area.

#include "platform/widgets/Widgets.HintWindow.h"

#include <gtk/gtk.h>

#include "platform/widgets/Widgets.EventGuard.h"
#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

struct THintWindow::TImpl {
    std::function<void(const TDrawnPaint&)> onPaint;
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;

    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
        GdkRectangle clip{0, 0, 0, 0};
        gdk_cairo_get_clip_rectangle(cr, &clip);
        const TDrawnPaint paint{cr, clip.x, clip.y, clip.width, clip.height};
        cairo_save(cr);
        GuardEvent([&] { static_cast<TImpl*>(self)->onPaint(paint); });
        cairo_restore(cr);
        return TRUE;
    }
};

THintWindow::THintWindow(std::function<void(const TDrawnPaint& paint)> onPaint) : impl_(std::make_unique<TImpl>()) {
    AssertMainThread("THintWindow");
    impl_->onPaint = std::move(onPaint);
    // A pop-up is never managed: no frame, no focus, no place in the task list.
    impl_->window = gtk_window_new(GTK_WINDOW_POPUP);
    g_object_ref_sink(impl_->window);
    gtk_window_set_type_hint(GTK_WINDOW(impl_->window), GDK_WINDOW_TYPE_HINT_TOOLTIP);
    gtk_window_set_accept_focus(GTK_WINDOW(impl_->window), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(impl_->window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(impl_->window), FALSE);
    // The pointer passes through a hint to the control under it: clicks and moves over a
    // cell's tooltip reach the cell, which the pointer never leaves.
    cairo_region_t* none = cairo_region_create();
    gtk_widget_input_shape_combine_region(impl_->window, none);
    cairo_region_destroy(none);
    impl_->area = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(impl_->window), impl_->area);
    g_signal_connect(impl_->area, "draw", G_CALLBACK(TImpl::OnDraw), impl_.get());
    gtk_widget_show(impl_->area);
}

THintWindow::~THintWindow() {
    g_signal_handlers_disconnect_by_data(impl_->area, impl_.get());
    gtk_widget_destroy(impl_->window);
    g_object_unref(impl_->window);
}

void THintWindow::ShowAt(int x, int y, int width, int height) {
    AssertMainThread("THintWindow::ShowAt");
    width = width > 0 ? width : 1;
    height = height > 0 ? height : 1;
    gtk_widget_set_size_request(impl_->area, width, height);
    gtk_window_resize(GTK_WINDOW(impl_->window), width, height);
    gtk_window_move(GTK_WINDOW(impl_->window), x, y);
    gtk_widget_show(impl_->window);
    gtk_widget_queue_draw(impl_->area);
}

void THintWindow::Hide() { gtk_widget_hide(impl_->window); }

bool THintWindow::Showing() const { return gtk_widget_get_visible(impl_->window); }

void THintWindow::SetName(const std::string& name) { gtk_window_set_title(GTK_WINDOW(impl_->window), name.c_str()); }

}  // namespace quenvail::widgets
