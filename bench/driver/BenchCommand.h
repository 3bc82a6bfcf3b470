#pragma once
// The commands of the bench driver and what they share: argument parsing, timing, memory.
//
// Each command lives in its own file and registers itself with a static `CommandRegistration`, so
// adding a command is adding a file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zentorra::bench {

// A failure that ends the command with a one-line message and a non-zero exit code.
class BenchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Positional arguments and "--name value" options, checked against what the command accepts.
class Arguments {
 public:
  Arguments(const std::vector<std::string>& raw, const std::set<std::string>& valueOptions);

  const std::vector<std::string>& Positional() const noexcept { return positional_; }
  // The positional arguments, exactly `count` of them, or a BenchError naming `usage`.
  void ExpectPositional(std::size_t count, std::string_view usage) const;

  bool Has(const std::string& name) const { return options_.contains(name); }
  std::string Text(const std::string& name, const std::string& fallback = {}) const;
  // A whole number in [minimum, maximum]; `fallback` when the option is absent.
  std::int64_t Number(const std::string& name, std::int64_t fallback, std::int64_t minimum,
                      std::int64_t maximum) const;

 private:
  std::vector<std::string> positional_;
  std::map<std::string, std::string> options_;
};

struct Command {
  std::string Name;
  std::string Usage;    // the arguments, after the command name
  std::string Summary;  // one line
  std::function<int(const std::vector<std::string>&)> Run;
};

// Every registered command, by name.
const std::map<std::string, Command>& Commands();

struct CommandRegistration {
  explicit CommandRegistration(Command command);
};

// Seconds since an arbitrary start, from a monotonic clock.
double NowSeconds();

// The peak resident set of the process so far, in bytes.
std::int64_t PeakResidentBytes();

// Heap bytes the program holds right now (allocated and not freed; malloc's own overhead included).
std::int64_t HeapInUseBytes();

// "1,234,567"
std::string Grouped(std::int64_t value);

}  // namespace zentorra::bench
