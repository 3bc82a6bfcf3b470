#pragma once
// The two commands of a difference row (Copy Path, Open Folder) and what runs them. The list runs
// them; its delegate (a click on a painted button) and its accessible rows (an action) reach them
// only through this interface, so neither needs the list itself.

#include <array>

#include <QModelIndex>
#include <QString>

namespace zentorra::app {

enum class RowCommand { None, CopyPath, OpenFolder };

// The commands a row offers, in the order its buttons, menu entries and actions show them.
inline constexpr std::array<RowCommand, 2> kRowCommands{RowCommand::CopyPath, RowCommand::OpenFolder};

class RowCommandRunner {
 public:
  // The text of a command, as its button, its menu entry and its accessible action show it.
  virtual const QString& CommandText(RowCommand command) const noexcept = 0;
  // Runs a command of the row at `index` as a click on its button would: inside the window's
  // failure boundary, and only when the command can execute. Nothing for an index off the list.
  virtual void RunCommand(const QModelIndex& index, RowCommand command) = 0;

 protected:
  ~RowCommandRunner() = default;
};

}  // namespace zentorra::app
