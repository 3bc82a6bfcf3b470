/*
 * Checks GetSafeFolderName, which takes the last component of a path made absolute and lexically
 * normalised, turns the root into "_", replaces each character a file name may not hold with one
 * "_", and gives "Unknown" for an absent, blank or impossible path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Helpers/FileHelper.h"

namespace zentorra {
namespace {

using FileHelper::GetSafeFolderName;

TEST(GetSafeFolderName, TakesTheLastComponentOfTheAbsolutePath) {
  // Dots are resolved on the text, trailing and doubled slashes ignored, and ".." above the root
  // stays at the root, so "/a/../.." ends at "/" and gives "_".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/home/user/Projects", "Projects"},
      {"/home/user/Projects/", "Projects"},
      {"/home/user/Projects///", "Projects"},
      {"/home/user/Projects/.", "Projects"},
      {"/home/user/Projects/sub/..", "Projects"},
      {"/home/user/./Projects/../Projects", "Projects"},
      {"/home/user/link/..", "user"},  // resolved by the text, not by following links
      {"/home/user/ My Folder ", " My Folder "},  // no trimming
      {"/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF/\xE7\xA7\xBB\xE8\xA1\x8C\xE5\x85\x83",
       "\xE7\xA7\xBB\xE8\xA1\x8C\xE5\x85\x83"},
      {"/data/bad\xFFname", "bad\xFFname"},  // bytes that are not UTF-8 are kept
      {"/", "_"},
      {"//", "_"},
      {"/..", "_"},
      {"/a/../..", "_"},
      {"Projects", "Projects"},
      {"sub/Projects/", "Projects"},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(GetSafeFolderName(path), expected);
  }
}

TEST(GetSafeFolderName, ResolvesDotsAgainstTheCurrentFolder) {
  const std::filesystem::path current = std::filesystem::current_path();
  // Mirrors the rule under test: the root folder gives "_", any other folder its own last name.
  const auto nameOf = [](const std::filesystem::path& folder) {
    return folder == folder.root_path() ? std::string("_") : folder.filename().string();
  };
  EXPECT_EQ(GetSafeFolderName("."), nameOf(current));
  EXPECT_EQ(GetSafeFolderName("./"), nameOf(current));
  EXPECT_EQ(GetSafeFolderName(".."), nameOf(current.parent_path()));
}

TEST(GetSafeFolderName, ReplacesCharactersFileNamesMayNotHold) {
  // Each replaced byte becomes one "_", as in "tab\there\x01\x1F" becoming "tab_here__": control
  // bytes 0x01 to 0x1F are replaced while 0x7F is kept.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/data/a:b*c?", "a_b_c_"},
      {"/data/<x>|\"y\"", "_x___y_"},
      {"/data/back\\slash", "back_slash"},
      {"/data/tab\there\x01\x1F", "tab_here__"},
      {"/data/ok\x7F", "ok\x7F"},  // DEL is allowed
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(GetSafeFolderName(path), expected);
  }
}

TEST(GetSafeFolderName, GivesUnknownForNoPathOrAnImpossibleOne) {
  using namespace std::string_view_literals;
  // The sv literals keep their full length, so the last case really holds a NUL byte instead of
  // ending at it.
  const std::optional<std::string_view> cases[] = {
      std::nullopt,
      ""sv,
      "   "sv,
      "\t\n "sv,
      "\xC2\xA0\xE3\x80\x80"sv,  // no-break space, ideographic space
      "/tmp/a\0b"sv,             // a NUL cannot be in a Linux path
  };
  for (const auto& path : cases) {
    SCOPED_TRACE(path.value_or("(absent)"));
    EXPECT_EQ(GetSafeFolderName(path), "Unknown");
  }
}

}  // namespace
}  // namespace zentorra
