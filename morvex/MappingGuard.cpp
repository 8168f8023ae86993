#include "morvex/MappingGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace morvex {
namespace {

// The guarded ranges, read by the signal handler: lock-free atomics only.
struct Range {
  std::atomic<bool> taken{false};
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> faulted{false};
};
static_assert(std::atomic<uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

Range g_ranges[MappingGuard::kMaxGuards];
const uintptr_t g_pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
// The handler is installed while any guard exists.
std::mutex g_install;
size_t g_guards = 0;
struct sigaction g_previous {};

void OnSigbus(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Range& range : g_ranges) {
    if (address < range.begin.load() || address >= range.end.load()) continue;
    // The faulting read runs again on the zeros.
    void* page = reinterpret_cast<void*>(address & ~(g_pageSize - 1));
    if (mmap(page, g_pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      range.faulted.store(true);
      return;
    }
    break;
  }
  // Not a page of ours: as if this handler were not there.
  if (g_previous.sa_flags & SA_SIGINFO) {
    if (g_previous.sa_sigaction) return g_previous.sa_sigaction(signal, info, context);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    return g_previous.sa_handler(signal);
  }
  // The fault comes again on return and takes its default course.
  ::signal(SIGBUS, SIG_DFL);
}

}  // namespace

MappingGuard::MappingGuard(const void* begin, size_t size) {
  for (size_t i = 0; i < kMaxGuards; ++i) {
    bool free = false;
    if (!g_ranges[i].taken.compare_exchange_strong(free, true)) continue;
    slot_ = static_cast<int>(i);
    break;
  }
  if (slot_ < 0) return;
  Range& range = g_ranges[slot_];
  range.faulted.store(false);
  range.begin.store(reinterpret_cast<uintptr_t>(begin));
  range.end.store(reinterpret_cast<uintptr_t>(begin) + size);
  const std::lock_guard<std::mutex> lock(g_install);
  if (g_guards++ > 0) return;
  struct sigaction action {};
  action.sa_sigaction = OnSigbus;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &g_previous);
}

MappingGuard::~MappingGuard() {
  if (slot_ < 0) return;
  {
    const std::lock_guard<std::mutex> lock(g_install);
    if (--g_guards == 0) sigaction(SIGBUS, &g_previous, nullptr);
  }
  Range& range = g_ranges[slot_];
  range.begin.store(0);
  range.end.store(0);
  range.taken.store(false);
}

bool MappingGuard::faulted() const { return slot_ >= 0 && g_ranges[slot_].faulted.load(); }

}  // namespace morvex
