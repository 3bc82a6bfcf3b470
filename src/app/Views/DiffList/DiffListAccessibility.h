#pragma once
// What a screen reader finds of the difference list: a list whose children are its rows. Each row
// is a list item named by its model's accessible texts (the relative path and the difference, then
// the side and the absolute path as its description), selectable and focusable like the row, and
// offering the row's two commands as actions named as its buttons are, in the UI language. Doing
// an action runs the command as a click would (RowCommandRunner::RunCommand).
//
// The row interfaces are made when a client asks for a row and kept until the list's rows change
// (a new collection, rows inserted, removed or moved), so a list of a million rows costs nothing
// until someone reads it.

namespace zentorra::app {

// Teaches Qt's accessibility to make these interfaces for every item view that runs row commands
// (RowCommands.h), the difference list; once per process, idempotent.
void InstallDiffListAccessibility();

}  // namespace zentorra::app
