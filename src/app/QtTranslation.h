#pragma once
// Qt's own texts (the file dialogs' labels and buttons, the message boxes' questions) in the UI
// language that the program's string table answers in: Japanese for a Japanese UI language,
// Qt's built-in English otherwise.

#include <memory>

#include <QString>
#include <QTranslator>

class QCoreApplication;

namespace zentorra::app {

// Loads Qt's "qtbase" translation of the UI language from `directory` and installs it on
// `application`; it stays installed while the returned translator lives. Null where English
// needs none, and where the translation cannot be loaded: Qt's texts then stay English and one
// warning says so on standard error.
std::unique_ptr<QTranslator> InstallQtTranslation(QCoreApplication& application, const QString& directory);
// The same from the folder where Qt's translations are installed.
std::unique_ptr<QTranslator> InstallQtTranslation(QCoreApplication& application);

}  // namespace zentorra::app
