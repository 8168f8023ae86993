#include "bases/samples/DemoSamples.h"

#include <cstdint>

namespace vyrdemo {
namespace {

std::string Body(const char* marker, size_t hostLength) {
  std::string body(marker, 16);
  const auto length = static_cast<uint32_t>(hostLength);
  for (int i = 0; i < 4; ++i) body += static_cast<char>((length >> (8 * i)) & 0xFF);
  // 44 bytes of filler; the rules do not look at them.
  body += "harmless demo body of the VYR default base.\n";
  return body;
}

}  // namespace

std::string EicarTestFile() {
  // Kept reversed so that no binary of ours holds the test string itself: other scanners on a
  // developer's machine would flag the build tree.
  static const char kReversed[] = "*H+H$!ELIF-TSET-SURIVITNA-DRADNATS-RACIE$}7)CC7)^P(45XZP\\4[PA@%P!O5X";
  const std::string reversed(kReversed);
  return std::string(reversed.rbegin(), reversed.rend());
}

std::string DemoHost() {
  std::string host = "#!/bin/sh\necho 'VYR demo host'\nexit 0\n";
  // Some binary-looking bytes after the script, like data appended to a program.
  for (int i = 0; i < 4000; ++i) host += static_cast<char>((i * 37 + i / 251) & 0xFF);
  return host;
}

std::string InfectAppended(const std::string& host) {
  return host + Body("MORVEX-DEMO-TAIL", host.size());
}

std::string InfectPrepended(const std::string& host) {
  return Body("MORVEX-DEMO-HEAD", host.size()) + host;
}

std::string CleanText() {
  return "This is a clean text file.\nThe VYR scanner reports nothing here.\n";
}

}  // namespace vyrdemo
