#pragma once
// A button bound to a command: a click executes it, and the button is enabled while the command
// can execute and, where the button also has an enabled condition of its own, while that holds.

#include <QAbstractButton>
#include <QMetaObject>
#include <QPointer>

#include "app/Foundation/Command.h"
#include "app/Foundation/FailureBoundary.h"
#include "app/Views/Bindings/Binding.h"

namespace zentorra::app {

class CommandBinding final : public Binding {
 public:
  // The command must outlive the binding.
  CommandBinding(QAbstractButton& button, Command& command, FailureBoundary& boundary);
  ~CommandBinding() override;

  // The button's own enabled condition, ANDed with the command's (true until set).
  void SetCondition(bool condition);

 private:
  void Update();

  QPointer<QAbstractButton> button_;
  Command& command_;
  SubscriptionId subscription_ = 0;
  QMetaObject::Connection connection_;
  bool condition_ = true;
};

}  // namespace zentorra::app
