#pragma once
// Handles to immutable texts kept in one process-wide store that only grows.
//
// Rule texts and status texts repeat millions of times in a large snapshot while the distinct
// values are few, so a node or rule holds an 8-byte handle instead of a string. The store interns
// exactly (case-sensitively): two handles are equal precisely when their texts are equal, and a
// handle stays valid for the life of the process, so it can be read from any thread without a lock.

#include <string>
#include <string_view>

namespace zentorra {

class InternedString {
 public:
  // The absent text (a null handle).
  constexpr InternedString() noexcept = default;

  // Returns the handle of the stored text equal to `text`, storing it first if needed. Thread-safe.
  static InternedString Intern(std::string_view text);

  // The handle of the empty text; cheap, never allocates after the first call.
  static InternedString Empty() noexcept;

  // Rebuilds a handle from the pointer that Get() returned (used by atomic fields).
  static constexpr InternedString FromStored(const std::string* stored) noexcept {
    return InternedString(stored);
  }

  constexpr bool IsAbsent() const noexcept { return text_ == nullptr; }
  constexpr bool HasValue() const noexcept { return text_ != nullptr; }

  // The text; the empty text when absent.
  std::string_view View() const noexcept { return text_ ? std::string_view(*text_) : std::string_view(); }

  constexpr const std::string* Get() const noexcept { return text_; }

  // Same handle, hence same text (the store is exact); absent equals only absent.
  friend constexpr bool operator==(InternedString, InternedString) noexcept = default;

 private:
  constexpr explicit InternedString(const std::string* text) noexcept : text_(text) {}
  const std::string* text_ = nullptr;
};

}  // namespace zentorra
