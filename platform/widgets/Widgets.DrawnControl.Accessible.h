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

// The radio group the area's accessible object reads instead of a table (null: none), and
// the announcement of a new chosen item (Widgets.DrawnControl.Choice.cpp).
void SetChoiceSource(GtkWidget* area, TDrawnChoiceSource* source);
void AnnounceChoiceChange(GtkWidget* area);
TDrawnChoiceSource* ChoiceSourceOf(GtkWidget* area);
// The group's children: one radio button per item, made when first asked for (a new
// reference), and dropped when the items change.
AtkObject* RefChoiceItem(AtkObject* group, int item);
void DropChoiceItems(AtkObject* group);

}  // namespace quenvail::widgets::drawn
