#pragma once
// The drawn control's drawing area and its accessible object: a table with selection whose
// rows, columns, header and cells come from the table source set on the area. Without a
// source the object is the plain widget accessible it always was (no rows, no columns).

#include <gtk/gtk.h>

#include "platform/widgets/Widgets.DrawnControl.h"

namespace quenvail::widgets::drawn {

// A new focusable drawing area (floating reference) whose accessible object reads a table.
GtkWidget* NewTableArea();
// The source the area's accessible object reads; null removes it.
void SetTableSource(GtkWidget* area, TDrawnTableSource* source);
void AnnounceTableChange(GtkWidget* area, TDrawnTableChange change);

}  // namespace quenvail::widgets::drawn
