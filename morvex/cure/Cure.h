#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "morvex/Matcher.h"
#include "morvex/cure/FileReplacer.h"

namespace morvex {

class Pacer;
class RuleSet;
struct VirusInfo;

// The part [begin, end) of a buffer that holds the host.
struct Span {
  size_t begin = 0;
  size_t end = 0;
  size_t size() const { return end - begin; }
};

class Cure {
 public:
  // Where the host lies once one body of this virus is cut off; nullopt when the virus has no
  // cure or its body cannot fit.
  static std::optional<Span> Step(const VirusInfo& virus, Span infected);

  // Cuts bodies off the buffer, rule after rule, until no virus matches what is left (a file can
  // be infected more than once). nullopt when a virus without a cure remains, the layers do not
  // end, or the call was stopped.
  static std::optional<Span> Strip(const uint8_t* data, size_t size, int firstRule,
                                   const RuleSet& rules, Matcher& matcher, Pacer& pacer);

  // Cures the file NAME of the folder open as FOLDER, whose bytes are data and which was examined
  // as EXAMINED: strips the bodies, writes what is left to a temporary beside the file in bounded
  // parts, examines that copy, and renames it over the file only when no virus is left in it,
  // dataIntact() still holds once the copy is written (a mapping whose file was cut short
  // meanwhile read zeros) and the name still holds the file examined (FileReplacer). Anything
  // but Replaced leaves the file as it was. Nothing the size of the file is allocated: data may
  // be a mapping.
  static FileReplacer::Result File(int folder, const char* name, const posix::FileStamp& examined,
                                   const uint8_t* data, size_t size, int firstRule,
                                   const RuleSet& rules, Matcher& matcher, Pacer& pacer,
                                   const std::function<bool()>& dataIntact);

  static constexpr int kMaxLayers = 64;
};

}  // namespace morvex
