#include "Platform/FileSecurity.h"

#include <algorithm>

namespace zentorra::platform {

std::string Sid::ToString() const {
  std::string text = "S-1-" + std::to_string(Authority);
  const std::size_t count = std::min<std::size_t>(SubAuthorityCount, SubAuthorities.size());
  for (std::size_t i = 0; i < count; ++i) {
    text += '-';
    text += std::to_string(SubAuthorities[i]);
  }
  return text;
}

bool operator==(const Sid& a, const Sid& b) noexcept {
  if (a.Authority != b.Authority || a.SubAuthorityCount != b.SubAuthorityCount) return false;
  // Slots past the count carry no meaning, so two equal SIDs may differ there.
  const std::size_t count = std::min<std::size_t>(a.SubAuthorityCount, a.SubAuthorities.size());
  return std::equal(a.SubAuthorities.begin(), a.SubAuthorities.begin() + count, b.SubAuthorities.begin());
}

}  // namespace zentorra::platform
