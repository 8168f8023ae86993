#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "morvex/bases/VirusInfo.h"

struct cl_engine;

namespace morvex {

class ClamDatabases;
struct ClamLibrary;

// What libclamav said about one object.
struct ClamVerdict {
  enum class Kind { Clean, Virus, Suspicious, Failed, Stopped };
  Kind kind = Kind::Clean;
  std::string text;  // the signature's name, or libclamav's message when it failed
  // libclamav's own processor time: the scan without what the inner objects' callback took.
  std::chrono::nanoseconds took{};
};

// One object's bytes through libclamav, from memory: no second read, nothing written beside the
// file. Every object libclamav takes out of it on the way (a member, an attachment, a stream, an
// unpacked program) is handed over, so that the YARA bases see inside too.
namespace ClamScan {

// An inner object and its full name: the object's name, "/", and the names of the layers
// below, as archive members are named.
using InnerFn = std::function<void(const std::string& name, const uint8_t* data, size_t size)>;

struct Options {
  bool containers = false;  // containers opened, programs unpacked
  RuleLevel level = RuleLevel::Signature;  // heuristics above Signature
};

// Gives the engine this matcher's callbacks; before cl_engine_compile.
void Prepare(const ClamLibrary& clam, cl_engine* engine);

// Runs on the calling thread. A stop is answered at the next object libclamav opens.
ClamVerdict Run(const ClamDatabases& databases, std::string_view name, const uint8_t* data,
                size_t size, const Options& options, const std::atomic<bool>& stop,
                const InnerFn& inner);

// libclamav's names for what is only suspicious: its heuristics and potentially unwanted
// programs.
bool IsSuspiciousName(std::string_view name);

}  // namespace ClamScan
}  // namespace morvex
