/*
 * Enables a button while the command can execute and its own condition holds, and runs the command
 * on click inside the failure boundary.
 */
#include "app/Views/Bindings/CommandBinding.h"

namespace zentorra::app {

CommandBinding::CommandBinding(QAbstractButton& button, Command& command, FailureBoundary& boundary)
    : button_(&button), command_(command) {
  subscription_ = command_.SubscribeCanExecuteChanged([this] { Update(); });
  connection_ = QObject::connect(&button, &QAbstractButton::clicked, &button, [this, &boundary] {
    boundary.Run([this] {
      // The command is checked again at click time, because its state can change after the button
      // was last enabled.
      if (command_.CanExecute()) command_.Execute();
    });
  });
  Update();
}

CommandBinding::~CommandBinding() {
  QObject::disconnect(connection_);
  command_.UnsubscribeCanExecuteChanged(subscription_);
}

void CommandBinding::SetCondition(bool condition) {
  condition_ = condition;
  Update();
}

void CommandBinding::Update() {
  if (button_) button_->setEnabled(condition_ && command_.CanExecute());
}

}  // namespace zentorra::app
