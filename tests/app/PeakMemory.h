#pragma once
// How much the process's peak resident memory grew while some work ran: the tests that hand texts
// of many megabytes through the window check that no step copies them whole, without timing it.

#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace zentorra::app::testing {

// A figure of /proc/self/status ("VmRSS", "VmHWM") in bytes, 0 when missing.
inline std::size_t ProcessStatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string word; status >> word;) {
    if (word == key + ":") {
      std::size_t kib = 0;
      status >> kib;
      return kib * 1024;
    }
  }
  return 0;
}

// The growth of the peak resident memory over the resident memory before `work`; nothing where the
// kernel does not let the process start its peak figure again (Linux before 4.0).
inline std::optional<std::size_t> PeakGrowthDuring(const std::function<void()>& work) {
  const std::size_t before = ProcessStatusBytes("VmRSS");
  {
    std::ofstream clearRefs("/proc/self/clear_refs");
    if (!(clearRefs << "5" << std::flush)) return std::nullopt;
  }
  work();
  const std::size_t peak = ProcessStatusBytes("VmHWM");
  return peak > before ? peak - before : 0;
}

}  // namespace zentorra::app::testing
