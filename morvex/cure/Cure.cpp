/*
 * Cuts virus bodies off a buffer and puts what is left on disk. Step makes one cut on a Span.
 * Strip repeats Step and matches the rest again until CureCheck accepts it. File gives that range
 * to FileReplacer, with a check that examines the written copy once more. The Pacer can stop the
 * work between cuts.
 */
#include "morvex/cure/Cure.h"

#include "morvex/Pacer.h"
#include "morvex/bases/RuleSet.h"
#include "morvex/cure/CureCheck.h"

namespace morvex {

std::optional<Span> Cure::Step(const VirusInfo& virus, Span infected) {
  if (!virus.curable() || virus.bodySize > infected.size()) return std::nullopt;
  // The size test above keeps each subtraction from wrapping. For infected {0, 1000} and a
  // bodySize of 200, CutTail gives {0, 800} and CutHead gives {200, 1000}.
  switch (virus.cure) {
    case CureMethod::CutTail:
      return Span{infected.begin, infected.end - virus.bodySize};
    case CureMethod::CutHead:
      return Span{infected.begin + virus.bodySize, infected.end};
    case CureMethod::None:
      break;
  }
  return std::nullopt;
}

std::optional<Span> Cure::Strip(const uint8_t* data, size_t size, int firstRule,
                                const RuleSet& rules, Matcher& matcher, Pacer& pacer) {
  Span host{0, size};
  int rule = firstRule;
  for (int layer = 0; layer < kMaxLayers; ++layer) {
    // rule starts as firstRule and after that is the rule the last match found, so each round cuts
    // only that rule's body.
    std::optional<Span> next = Step(rules.info(static_cast<size_t>(rule)), host);
    if (!next) return std::nullopt;
    host = *next;
    // A stop here gives nullopt before anything is written.
    if (pacer.BeforeLongStep()) return std::nullopt;
    const Matcher::Verdict verdict = matcher.Match(data + host.begin, host.size());
    if (verdict.failed) return std::nullopt;
    if (CureCheck::LeavesNoVirus(verdict, rules)) return host;
    // Another virus matched what is left, and it becomes the next layer. After kMaxLayers cuts,
    // the layers are taken as never ending.
    rule = verdict.rule;
  }
  return std::nullopt;
}

FileReplacer::Result Cure::File(int folder, const char* name, const posix::FileStamp& examined,
                                const uint8_t* data, size_t size, int firstRule,
                                const RuleSet& rules, Matcher& matcher, Pacer& pacer,
                                const std::function<bool()>& dataIntact) {
  const std::optional<Span> host = Strip(data, size, firstRule, rules, matcher, pacer);
  if (!host) return FileReplacer::Result::Failed;
  // What counts is what the disk holds: the copy is examined again before it is put in place.
  return FileReplacer::Replace(folder, name, examined, data + host->begin, host->size(), pacer,
                               [&](int fd) {
                                 return dataIntact() &&
                                        CureCheck::LeavesNoVirus(fd, rules, matcher, pacer);
                               });
}


}  // namespace morvex
