#pragma once
// A failure whose English message may hold the program's own words (Platform/OwnWords.h), so the
// window can show those in the UI language. what() is the whole English message.

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "Platform/FileOperationResult.h"
#include "Platform/OwnWords.h"

namespace zentorra {

class OwnWordsError : public std::runtime_error {
 public:
  explicit OwnWordsError(const std::string& message, OwnWords words = {})
      : std::runtime_error(message), words_(std::make_shared<const OwnWords>(std::move(words))) {}
  // The failure of a whole-file operation of the platform layer.
  explicit OwnWordsError(const platform::FileOperationResult& failed) : OwnWordsError(failed.Error, failed.Words) {}

  const OwnWords& Words() const noexcept { return *words_; }

 private:
  // Shared, so that copying the exception (as a throw may) cannot fail.
  std::shared_ptr<const OwnWords> words_;
};

}  // namespace zentorra
