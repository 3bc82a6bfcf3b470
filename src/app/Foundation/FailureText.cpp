#include "app/Foundation/FailureText.h"

#include "Helpers/TextFormat.h"
#include "Resources/AppStrings.h"

namespace zentorra::app {

std::string InUiLanguage(const OwnWordsError& failure) {
  std::string message = failure.what();
  const OwnWords& words = failure.Words();
  const std::optional<std::string_view> text = AppStrings::Lookup(words.Key);
  // A key the table lacks, or a place outside the message, leaves the English message whole.
  if (!text || words.At > message.size() || words.Length > message.size() - words.At) {
    return message;
  }
  message.replace(words.At, words.Length, FormatMessage(*text, {words.Argument}));
  return message;
}

}  // namespace zentorra::app
