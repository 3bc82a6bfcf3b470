// Qt's own dialog texts follow the UI language of the string table.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>

#include "AppTestSupport.h"
#include "Helpers/Culture.h"
#include "Resources/AppStrings.h"
#include "app/QtTranslation.h"

namespace zentorra::app {
namespace {

using testing::EnsureApplication;

// Checks for any character in the kana block (0x3040–0x30FF) or the common CJK ideograph block
// (0x4E00–0x9FFF), so any kana or kanji in a text counts as Japanese.
bool HasJapanese(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    return (c.unicode() >= 0x3040 && c.unicode() <= 0x30FF) || (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF);
  });
}

// Returns the first button in the dialog's button box whose role is AcceptRole, or null when no
// button box or accept button is found.
QAbstractButton* AcceptButton(QFileDialog& dialog) {
  const auto* buttons = dialog.findChild<QDialogButtonBox*>();
  if (!buttons) return nullptr;
  for (QAbstractButton* button : buttons->buttons()) {
    if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) return button;
  }
  return nullptr;
}

// Gives an empty string when there is no accept button, which the test's ASSERT_FALSE on isEmpty
// turns into a failure rather than a false match.
QString AcceptButtonText(QFileDialog& dialog) {
  const QAbstractButton* button = AcceptButton(dialog);
  return button ? button->text() : QString();
}

// The question a save dialog asks when the chosen file exists; answered "no".
QString OverwriteQuestion(const QString& existingFile) {
  QFileDialog dialog(nullptr, QStringLiteral("Save"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.selectFile(existingFile);
  QString question;
  // The zero-delay timer fires inside the nested event loop of the modal overwrite box that the
  // click opens; it reads the box's text and rejects it, which answers "no", so the click returns
  // with the save dialog still open.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      question = box->text();
      box->reject();
    }
  });
  // With no accept button nothing is clicked and the question stays empty.
  if (QAbstractButton* accept = AcceptButton(dialog)) accept->click();
  return question;
}

class QtTranslationTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApplication(); }
  // Resets the culture after every test, even a failed one, so later tests see English texts.
  void TearDown() override { Culture::SetUiCulture("en-US"); }
};

TEST_F(QtTranslationTest, AJapaneseUiGetsJapaneseDialogTexts) {
  QTemporaryDir dir;
  const QString existing = dir.filePath(QStringLiteral("snapshot.json.gz"));
  // The file only has to exist so that the save dialog asks whether to overwrite it; its content
  // does not matter.
  std::ofstream(existing.toStdString()) << "x";

  for (const char* culture : {"en-US", "ja-JP"}) {
    Culture::SetUiCulture(culture);
    const std::unique_ptr<QTranslator> translation = InstallQtTranslation(*QCoreApplication::instance());
    const bool japanese = std::string_view(culture) == "ja-JP";
    // The test expects a translator only for ja-JP and null for en-US.
    EXPECT_EQ(translation != nullptr, japanese) << culture;

    QFileDialog open(nullptr, QStringLiteral("Load"));
    open.setOption(QFileDialog::DontUseNativeDialog);
    open.setFileMode(QFileDialog::ExistingFile);
    const QString accept = AcceptButtonText(open);
    ASSERT_FALSE(accept.isEmpty()) << culture;
    EXPECT_EQ(HasJapanese(accept), japanese) << culture << " " << accept.toStdString();

    const QString question = OverwriteQuestion(existing);
    ASSERT_TRUE(question.contains(QStringLiteral("snapshot.json.gz"))) << culture << " " << question.toStdString();
    EXPECT_EQ(HasJapanese(question), japanese) << culture << " " << question.toStdString();
  }
}

// A global is used because the message handler is a plain function pointer and cannot capture;
// while it is null, warnings are not collected.
QStringList* capturedWarnings = nullptr;

void CaptureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (capturedWarnings && type == QtWarningMsg) capturedWarnings->append(message);
}

TEST_F(QtTranslationTest, AMissingTranslationLeavesEnglishTextsWithOneWarning) {
  QTemporaryDir empty;
  Culture::SetUiCulture("ja-JP");
  QStringList warnings;
  capturedWarnings = &warnings;
  // The handler is installed only around the install call, so the warnings counted come from that
  // call alone, and the previous handler is put back right after.
  const QtMessageHandler previous = qInstallMessageHandler(CaptureWarnings);
  // The empty temporary folder is passed as the second argument, and the test expects the warning
  // to name qtbase_ja.
  const std::unique_ptr<QTranslator> translation = InstallQtTranslation(*QCoreApplication::instance(), empty.path());
  qInstallMessageHandler(previous);
  capturedWarnings = nullptr;

  EXPECT_EQ(translation, nullptr);
  ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
  EXPECT_TRUE(warnings.front().contains(QStringLiteral("qtbase_ja"))) << warnings.front().toStdString();
  QFileDialog open(nullptr, QStringLiteral("Load"));
  open.setOption(QFileDialog::DontUseNativeDialog);
  EXPECT_FALSE(HasJapanese(AcceptButtonText(open)));
}

// One Japanese dialog shows Qt's texts, the kind words added to them and the program's own texts
// side by side: "folder" is spelled one way in all three.
TEST_F(QtTranslationTest, JapaneseSpellsFolderOneWay) {
  Culture::SetUiCulture("ja-JP");
  const std::unique_ptr<QTranslator> translation = InstallQtTranslation(*QCoreApplication::instance());
  ASSERT_TRUE(translation);
  // This text is the kind shown for folders in the file dialog's list.
  const QString kind = QCoreApplication::translate("QAbstractFileIconProvider", "Folder");
  const QString newFolder = QCoreApplication::translate("QFileDialog", "New Folder");
  const QString longForm = QString::fromUtf8("\u30D5\u30A9\u30EB\u30C0\u30FC");  // with the long vowel mark
  // word is longForm without its last character, so the check on newFolder needs both conditions,
  // and longForm is the form every entry must avoid.
  const QString word = QString::fromUtf8("\u30D5\u30A9\u30EB\u30C0");
  EXPECT_EQ(kind, word);
  EXPECT_TRUE(newFolder.contains(word) && !newFolder.contains(longForm)) << newFolder.toStdString();
  // Each entry of the program's Japanese string table is checked, and a failure names the entry's
  // key.
  for (const AppStrings::Entry& entry : AppStrings::JapaneseTable())
    EXPECT_FALSE(QString::fromUtf8(entry.Text.data(), qsizetype(entry.Text.size())).contains(longForm)) << entry.Key;
}

}  // namespace
}  // namespace zentorra::app
