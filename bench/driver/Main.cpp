// zentorra-bench: a developer tool that generates large trees and times the engine on them.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "BenchCommand.h"

namespace {

// Commands come from a std::map, so they are listed in name order.
void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: zentorra-bench COMMAND ARGS...\n\ncommands:\n");
  for (const auto& [name, command] : zentorra::bench::Commands())
    std::fprintf(out, "  %s %s\n      %s\n", name.c_str(), command.Usage.c_str(), command.Summary.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zentorra::bench;
  // With no command the usage goes to stderr with exit code 2; "help" or "--help" sends it to
  // stdout with exit code 0.
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "help") {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const auto& commands = Commands();
  const auto it = commands.find(argv[1]);
  if (it == commands.end()) {
    std::fprintf(stderr, "zentorra-bench: unknown command '%s' (try --help)\n", argv[1]);
    return 2;
  }
  // A BenchError gives a one-line message and exit code 2, and any other std::exception gives code
  // 1 with "failed:".
  try {
    return it->second.Run(std::vector<std::string>(argv + 2, argv + argc));
  } catch (const BenchError& e) {
    std::fprintf(stderr, "zentorra-bench %s: %s\n", argv[1], e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentorra-bench %s: failed: %s\n", argv[1], e.what());
    return 1;
  }
}
