/*
 * Builds the one-line note for an object whose examination was slow. SlowObjectNote compares each
 * engine part's time with the threshold and names every part at or above it, with its time
 * formatted by Seconds. When YARA was slow it appends CostliestRules, which lists the sampled
 * rules' shares or, when none stood out, points at libyara's pass over the object's size.
 */
#include "morvex/SlowObjectNote.h"

#include <cmath>
#include <cstdio>

namespace morvex {
namespace {

std::string Seconds(std::chrono::nanoseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(time).count());
  return text;
}

std::string Size(size_t bytes) {
  // Whole MiB are truncated by the shift: 3,500,000 bytes gives "3 MiB", while 1,048,575 stays
  // "1048575 bytes".
  return bytes >= (size_t{1} << 20) ? std::to_string(bytes >> 20) + " MiB"
                                    : std::to_string(bytes) + " bytes";
}

// "; the costliest on its first 1 MiB: a.yar:A 90%, b.yar:B 7%"
std::string CostliestRules(const std::vector<RuleCost>& slowest, size_t sampleBytes,
                           size_t objectBytes) {
  const std::string sample = Size(sampleBytes);
  // On a large file most of the time can be libyara's search through every byte.
  if (slowest.empty())
    return "; no rule stood out on its first " + sample + ": the time is libyara's pass over " +
           Size(objectBytes);
  std::string text = "; the costliest on its first " + sample + ": ";
  for (size_t i = 0; i < slowest.size(); ++i) {
    if (i > 0) text += ", ";
    // share is a fraction that is rounded to a percent: 0.897 becomes lround(89.7) = 90, giving
    // "90%".
    text += slowest[i].name + " " + std::to_string(std::lround(slowest[i].share * 100)) + "%";
  }
  return text;
}

}  // namespace

std::string SlowObjectNote(const ExaminationTimes& took, std::chrono::nanoseconds slow,
                           const std::vector<RuleCost>& slowest, size_t sampleBytes,
                           size_t objectBytes) {
  // Reaching the threshold exactly counts as slow. With slow at 10 s, yara at 12.3 s and libclamav
  // at 0.4 s, the note is "Slow to examine: the YARA rules took 12.3 s" followed by the rule list.
  const bool yara = took.yara >= slow, libclamav = took.libclamav >= slow;
  std::string note = "Slow to examine: ";
  if (yara) note += "the YARA rules took " + Seconds(took.yara);
  if (yara && libclamav) note += ", libclamav " + Seconds(took.libclamav);
  if (!yara && libclamav) note += "libclamav took " + Seconds(took.libclamav);
  // The rule costs come last, after libclamav's time, and only when YARA itself was slow.
  if (yara) note += CostliestRules(slowest, sampleBytes, objectBytes);
  return note;
}

}  // namespace morvex
