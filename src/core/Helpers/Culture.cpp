#include "Helpers/Culture.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/uloc.h>

#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zentorra::Culture {
namespace {

constexpr std::string_view kDefaultCulture = "en-US";

// Everything a read needs about one culture, worked out once. Instances are interned and never
// freed, so a reader can hold the pointer without a reference count: reads in scan workers are one
// atomic load.
struct CultureData {
  std::string Name;  // canonical BCP 47 tag
  bool Japanese = false;
  NumberSymbols Symbols;
};

std::string ToUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Turns "ja_JP.UTF-8", "de_DE@euro", "ja-JP" or "JA-jp" into a canonical BCP 47 tag; "C", "POSIX",
// the empty name and anything ICU cannot read become the default culture.
std::string CanonicalTag(std::string_view name) {
  // The POSIX codeset and modifier say nothing about language or number symbols.
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::string(kDefaultCulture);

  std::string tag(name);
  for (char& c : tag)
    if (c == '_') c = '-';

  char localeId[ULOC_FULLNAME_CAPACITY] = {};
  int32_t parsed = 0;
  UErrorCode status = U_ZERO_ERROR;
  uloc_forLanguageTag(tag.c_str(), localeId, sizeof localeId, &parsed, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING ||
      parsed != static_cast<int32_t>(tag.size()))
    return std::string(kDefaultCulture);

  char canonical[ULOC_FULLNAME_CAPACITY] = {};
  status = U_ZERO_ERROR;
  const int32_t length = uloc_toLanguageTag(localeId, canonical, sizeof canonical, true, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0)
    return std::string(kDefaultCulture);
  std::string result(canonical, static_cast<std::size_t>(length));
  if (result == "und") return std::string(kDefaultCulture);
  return result;
}

NumberSymbols SymbolsFor(const icu::Locale& base) {
  NumberSymbols symbols{",", ".", "-"};
  // Digits are always written as ASCII, so take the separators that go with Latin digits even
  // where the locale's default numbering system is another (Arabic, for example).
  icu::Locale locale(base);
  UErrorCode status = U_ZERO_ERROR;
  locale.setKeywordValue("numbers", "latn", status);
  status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols icuSymbols(locale, status);
  if (U_SUCCESS(status)) {
    symbols.GroupSeparator = ToUtf8(icuSymbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    symbols.DecimalSeparator = ToUtf8(icuSymbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    symbols.MinusSign = ToUtf8(icuSymbols.getSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol));
  }

  status = U_ZERO_ERROR;
  const std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, status));
  if (U_SUCCESS(status)) {
    if (const auto* decimal = dynamic_cast<const icu::DecimalFormat*>(format.get())) {
      const int32_t primary = decimal->getGroupingSize();
      const int32_t secondary = decimal->getSecondaryGroupingSize();
      if (primary > 0) {
        symbols.GroupSize = primary;
        symbols.SecondaryGroupSize = secondary > 0 ? secondary : primary;
      }
    }
  }
  return symbols;
}

std::unique_ptr<const CultureData> MakeCulture(std::string tag) {
  auto data = std::make_unique<CultureData>();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
  if (U_FAILURE(status)) locale = icu::Locale::getUS();
  data->Japanese = std::string_view(locale.getLanguage()) == "ja";
  data->Symbols = SymbolsFor(locale);
  data->Name = std::move(tag);
  return data;
}

// One entry per culture ever named in this process (a handful: the environment's and the tests').
const CultureData* Intern(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<const CultureData>, std::less<>> cultures;
  std::string tag = CanonicalTag(name);
  const std::lock_guard lock(mutex);
  auto found = cultures.find(tag);
  if (found == cultures.end()) {
    std::string key = tag;
    found = cultures.emplace(std::move(key), MakeCulture(std::move(tag))).first;
  }
  return found->second.get();
}

// The first variable that is set and not empty, as the C library's locale lookup reads them.
std::string_view FirstSet(const EnvironmentLookup& lookup, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = lookup(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

const char* ProcessEnvironment(const char* name) { return std::getenv(name); }

struct Current {
  std::atomic<const CultureData*> Ui;
  std::atomic<const CultureData*> Format;

  Current()
      : Ui(Intern(UiCultureFromEnvironment(ProcessEnvironment))),
        Format(Intern(FormatCultureFromEnvironment(ProcessEnvironment))) {}
};

Current& State() {
  static Current current;
  return current;
}

}  // namespace

std::string UiCultureFromEnvironment(const EnvironmentLookup& lookup) {
  // LANGUAGE is a priority list ("ja:en"); its first entry is the wanted language.
  std::string_view languages = FirstSet(lookup, {"LANGUAGE"});
  while (!languages.empty()) {
    const std::size_t colon = languages.find(':');
    const std::string_view first = languages.substr(0, colon);
    if (!first.empty()) return std::string(first);
    if (colon == std::string_view::npos) break;
    languages.remove_prefix(colon + 1);
  }
  return std::string(FirstSet(lookup, {"LC_ALL", "LC_MESSAGES", "LANG"}));
}

std::string FormatCultureFromEnvironment(const EnvironmentLookup& lookup) {
  return std::string(FirstSet(lookup, {"LC_ALL", "LC_NUMERIC", "LANG"}));
}

void SetUiCulture(std::string_view name) { State().Ui.store(Intern(name), std::memory_order_release); }

void SetFormatCulture(std::string_view name) {
  State().Format.store(Intern(name), std::memory_order_release);
}

std::string UiCultureName() { return State().Ui.load(std::memory_order_acquire)->Name; }

std::string FormatCultureName() { return State().Format.load(std::memory_order_acquire)->Name; }

bool IsJapaneseUi() noexcept { return State().Ui.load(std::memory_order_acquire)->Japanese; }

NumberSymbols Symbols() { return State().Format.load(std::memory_order_acquire)->Symbols; }

}  // namespace zentorra::Culture
