/*
 * Decides whether a cure may stand. The descriptor form maps the copy read-only and matches it.
 * While it does, the pacer's interval callback also drops the mapping's pages; the earlier
 * callback is put back afterwards. The verdict form accepts a match that finds no virus.
 */
#include "morvex/cure/CureCheck.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <functional>

#include "morvex/Matcher.h"
#include "morvex/Pacer.h"
#include "morvex/bases/RuleSet.h"

namespace morvex {

bool CureCheck::LeavesNoVirus(int fd, const RuleSet& rules, Matcher& matcher, Pacer& pacer) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto size = static_cast<size_t>(st.st_size);
  void* mapped = nullptr;
  // An empty copy is not mapped, because mmap takes no zero length; Match then gets null and size
  // 0.
  if (size > 0) {
    mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) return false;
    madvise(mapped, size, MADV_SEQUENTIAL);
  }
  // The copy's pages go back as the check reads them, as the file's own do: memory does not
  // grow with the file.
  std::function<void()> before = pacer.OnEachInterval(nullptr);
  pacer.OnEachInterval([&] {
    if (before) before();
    if (mapped) madvise(mapped, size, MADV_DONTNEED);
  });
  bool clean = false;
  if (!pacer.BeforeLongStep())
    clean = LeavesNoVirus(matcher.Match(static_cast<const uint8_t*>(mapped), size), rules);
  // The earlier callback is restored before munmap, so the wrapper never touches an unmapped
  // range.
  pacer.OnEachInterval(std::move(before));
  if (mapped) munmap(mapped, size);
  // A stop during matching makes the copy count as not checked.
  return clean && !pacer.StopRequested();
}

bool CureCheck::LeavesNoVirus(const Matcher::Verdict& verdict, const RuleSet& rules) {
  return !verdict.failed &&
         (verdict.rule == Matcher::kNoRule ||
          rules.info(static_cast<size_t>(verdict.rule)).kind != VirusKind::Virus);
}

}  // namespace morvex
