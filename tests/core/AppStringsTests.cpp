/*
 * Checks the two application string tables and how they are chosen. It verifies that every key has
 * an English and a Japanese text with the same placeholders, and that certain texts start with
 * exact emoji code points. It also checks that the UI culture alone picks the table and that texts
 * used in joins or files are exact. The last test confirms that FormatMessage groups counts using
 * the number culture.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "CultureGuard.h"
#include "Helpers/TextFormat.h"
#include "Helpers/Utf8.h"
#include "Resources/AppStrings.h"

namespace zentorra {
namespace {

using test::CultureGuard;

// Decodes UTF-8 into code points so emoji and variation selectors can be compared one by one.
// DecodeUtf8 advances pos past each sequence.
std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) out += DecodeUtf8(text, pos);
  return out;
}

// Every braced part of a text: a placeholder, or something meant as one.
std::set<std::string> BracedParts(std::string_view text) {
  static const std::regex braced(R"(\{[^{}]*\})");
  std::set<std::string> found;
  const std::string owned(text);
  for (auto it = std::sregex_iterator(owned.begin(), owned.end(), braced); it != std::sregex_iterator(); ++it)
    found.insert(it->str());
  return found;
}

// A translation that drops or renames a placeholder loses a value at run time, and one that adds
// one, or writes one that FormatMessage does not know, shows it unfilled.
TEST(AppStrings, EveryKeyHasBothTextsWithTheSamePlaceholders) {
  const auto neutral = AppStrings::NeutralTable();
  const auto japanese = AppStrings::JapaneseTable();
  // The tables are compared index by index, so the i-th entries of both tables are taken to belong
  // to the same key.
  ASSERT_EQ(neutral.size(), japanese.size());
  // A valid placeholder is a number in braces, optionally followed by ":N0".
  static const std::regex placeholder(R"(\{[0-9]+(:N0)?\})");
  for (std::size_t i = 0; i < neutral.size(); ++i) {
    SCOPED_TRACE(neutral[i].Key);
    for (const std::string_view text : {neutral[i].Text, japanese[i].Text}) {
      EXPECT_FALSE(text.empty());
      EXPECT_TRUE(IsValidUtf8(text));
      // Braces only around placeholders that FormatMessage fills.
      EXPECT_EQ(std::regex_replace(std::string(text), placeholder, "").find_first_of("{}"), std::string::npos) << text;
    }
    EXPECT_EQ(BracedParts(neutral[i].Text), BracedParts(japanese[i].Text));
  }
}

TEST(AppStrings, EmojiKeepTheirExactCodePoints) {
  // Reads one accessor under English and then under Japanese. Each guard ends at its closing
  // brace, before the next culture is set.
  const auto both = [](std::string_view (*key)() noexcept) {
    std::pair<std::string_view, std::string_view> texts;
    {
      CultureGuard en("en-US");
      texts.first = key();
    }
    {
      CultureGuard ja("ja-JP");
      texts.second = key();
    }
    return texts;
  };
  const std::pair<std::string_view (*)() noexcept, std::u32string> cases[] = {
      {&AppStrings::UiMatch, U"\u2705 "},
      {&AppStrings::UiMismatch, U"\u274C "},
      {&AppStrings::NoteDestRights, U"\u274C "},
      {&AppStrings::NoteSourceRights, U"\u274C "},
      {&AppStrings::UiExtra, U"\u2795 "},
      {&AppStrings::UiMissing, U"\u26A0\uFE0F "},
      {&AppStrings::UiSkipCount, U"\u26A0\uFE0F "},
      {&AppStrings::NoteUserMissing, U"\u26A0\uFE0F "},
      {&AppStrings::NoteUserExtra, U"\u2139\uFE0F "},
  };
  for (const auto& [key, prefix] : cases) {
    const auto [english, japanese] = both(key);
    SCOPED_TRACE(std::string(english));
    // Only the leading code points are compared, so the rest of each text may differ between
    // languages.
    EXPECT_EQ(CodePoints(english).substr(0, prefix.size()), prefix);
    EXPECT_EQ(CodePoints(japanese).substr(0, prefix.size()), prefix);
  }
  CultureGuard guard("en-US");
  // The whole English text is checked for these two, including the U+FE0F variation selector after
  // the symbol.
  EXPECT_EQ(CodePoints(AppStrings::UiMissing()), U"\u26A0\uFE0F Missing in Dest");
  EXPECT_EQ(CodePoints(AppStrings::NoteUserExtra()), U"\u2139\uFE0F User added in Dest only");
}

TEST(AppStrings, UiCultureChoosesTheTable) {
  // Any culture written as Japanese, with or without a region or a ".UTF-8" suffix, picks the
  // Japanese table; every other culture falls back to English.
  const std::pair<const char*, const char*> cases[] = {
      {"ja-JP", "アクセス権取得スキップ: {0}"},
      {"ja", "アクセス権取得スキップ: {0}"},
      {"ja_JP.UTF-8", "アクセス権取得スキップ: {0}"},
      {"en-US", "ACL retrieval skipped: {0}"},
      {"de-DE", "ACL retrieval skipped: {0}"},
      {"zh-CN", "ACL retrieval skipped: {0}"},
      {"C", "ACL retrieval skipped: {0}"},
  };
  for (const auto& [culture, expected] : cases) {
    SCOPED_TRACE(culture);
    // The number culture must not decide the language.
    CultureGuard guard(culture, "ja-JP");
    EXPECT_EQ(AppStrings::ErrorAclSkip(), expected);
    EXPECT_EQ(AppStrings::Lookup("ErrorAclSkip"), std::optional<std::string_view>(expected));
  }
  // Lookup returns nullopt for a key that is not in the table.
  EXPECT_EQ(AppStrings::Lookup("NoSuchKey"), std::nullopt);
}

// These texts are concatenated or written as log and CSV headers, so they are checked exactly in
// both languages.
TEST(AppStrings, TextsThatAreJoinedOrWrittenToFilesAreExact) {
  {
    CultureGuard guard("en-US");
    EXPECT_EQ(std::string(AppStrings::RightDenyPrefix()) + std::string(AppStrings::RightWrite()), "[Deny] Write");
    EXPECT_EQ(AppStrings::DiffLogHeader(),
              R"("ItemType","Target","RelativePath","AbsolutePath","Status","DiffDetail")");
    EXPECT_EQ(AppStrings::ErrorLogHeader(), "Type,Target Full Path,Skip Reason / Error Message");
  }
  CultureGuard guard("ja-JP");
  EXPECT_EQ(std::string(AppStrings::RightDenyPrefix()) + std::string(AppStrings::RightWrite()), "【拒否】書き込み");
  EXPECT_EQ(AppStrings::DiffLogHeader(), R"("種類","対象","相対パス","絶対パス","状態","詳細")");
  EXPECT_EQ(AppStrings::StatusLoadCompleteDest(), "読み込み完了（比較実行を押してください）");
}

TEST(AppStrings, ScanCompletedFillsTheCountWithGroupSeparators) {
  {
    CultureGuard guard("en-US");
    EXPECT_EQ(FormatMessage(AppStrings::StatusScanCompleted(), {12345, "12.3s"}),
              "Scan completed (Total: 12,345 items) - Duration: 12.3s");
  }
  {
    CultureGuard guard("ja-JP");
    EXPECT_EQ(FormatMessage(AppStrings::StatusScanCompleted(), {12345, "12.3秒"}),
              "スキャン完了 (計 12,345 件) - 所要時間: 12.3秒");
  }
  // The UI culture is English but the number culture is German, so 12345 is grouped as "12.345"
  // while the words stay English.
  CultureGuard guard("en-US", "de-DE");
  EXPECT_EQ(FormatMessage(AppStrings::StatusScanCompleted(), {12345, "12,3s"}),
            "Scan completed (Total: 12.345 items) - Duration: 12,3s");
}

}  // namespace
}  // namespace zentorra
