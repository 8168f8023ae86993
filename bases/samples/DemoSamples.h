#pragma once

// Demo samples for the default base, shared by the build-time sample generator and the tests.
// The layouts match the demo rules in bases/default.yar.

#include <cstddef>
#include <string>

namespace vyrdemo {

inline constexpr size_t kBodySize = 64;

// The standard anti-virus test file (68 bytes).
std::string EicarTestFile();
// A small clean host: fixed bytes that no rule of the default base matches.
std::string DemoHost();
// The host with a Demo.Append body after it, and with a Demo.Prepend body before it.
std::string InfectAppended(const std::string& host);
std::string InfectPrepended(const std::string& host);
std::string CleanText();

}  // namespace vyrdemo
