/*
 * Holds the driver's shared helpers: it splits a command's raw arguments into positional values
 * and "--name value" options, keeps the table of commands, and reads the clock, the peak resident
 * size and the heap in use. Each command builds one Arguments from its raw list and then queries
 * it. Commands() and CommandRegistration share one map held in a function-local static, so
 * registrations made during static initialisation in other files find it already built, whatever
 * order the files start in.
 */
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <charconv>

#include "BenchCommand.h"

namespace zentorra::bench {

// Anything starting with "--" is an option, and the next argument is always taken as its value,
// even if it starts with "--"; for example {"a", "--seed", "7", "b"} gives positional a and b, and
// seed 7. A bare "--" becomes the empty name, which no command accepts.
Arguments::Arguments(const std::vector<std::string>& raw, const std::set<std::string>& valueOptions) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::string& arg = raw[i];
    if (!arg.starts_with("--")) {
      positional_.push_back(arg);
      continue;
    }
    const std::string name = arg.substr(2);
    if (!valueOptions.contains(name)) throw BenchError("unknown option " + arg);
    if (i + 1 >= raw.size()) throw BenchError("option " + arg + " needs a value");
    if (!options_.emplace(name, raw[++i]).second) throw BenchError("option " + arg + " given twice");
  }
}

void Arguments::ExpectPositional(std::size_t count, std::string_view usage) const {
  if (positional_.size() != count) throw BenchError("usage: " + std::string(usage));
}

std::string Arguments::Text(const std::string& name, const std::string& fallback) const {
  const auto it = options_.find(name);
  return it == options_.end() ? fallback : it->second;
}

// from_chars must consume the whole text, so "12x", " 5" and "+5" are rejected. The fallback is
// returned without the range check.
std::int64_t Arguments::Number(const std::string& name, std::int64_t fallback, std::int64_t minimum,
                               std::int64_t maximum) const {
  const auto it = options_.find(name);
  if (it == options_.end()) return fallback;
  const std::string& text = it->second;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum)
    throw BenchError("--" + name + " must be a whole number from " + std::to_string(minimum) + " to " +
                     std::to_string(maximum));
  return value;
}

namespace {
// The function-local static is built on first use, which is what lets registrations in other files
// run safely before main.
std::map<std::string, Command>& Registry() {
  static std::map<std::string, Command> commands;
  return commands;
}
}  // namespace

const std::map<std::string, Command>& Commands() { return Registry(); }

// The name is copied out before the command is moved. A second command with the same name is
// silently dropped by emplace, so the first one registered wins.
CommandRegistration::CommandRegistration(Command command) {
  std::string name = command.Name;
  Registry().emplace(std::move(name), std::move(command));
}

double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

// uordblks covers arena allocations and hblkhd covers blocks malloc got through mmap, so large
// allocations are counted too.
std::int64_t HeapInUseBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

// A comma goes before each digit that has a multiple of three digits after it; for 1234567 that is
// before index 1 and index 4, giving "1,234,567".
std::string Grouped(std::int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return value < 0 ? "-" + out : out;
}

}  // namespace zentorra::bench
