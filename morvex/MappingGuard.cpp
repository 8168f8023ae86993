#include "morvex/MappingGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace morvex {
namespace {

std::atomic<uintptr_t> g_begin{0};
std::atomic<uintptr_t> g_end{0};
std::atomic<bool> g_faulted{false};
uintptr_t g_pageSize = 4096;
struct sigaction g_previous {};

void OnSigbus(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  if (address >= g_begin.load() && address < g_end.load()) {
    // The faulting read runs again on the zeros.
    void* page = reinterpret_cast<void*>(address & ~(g_pageSize - 1));
    if (mmap(page, g_pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      g_faulted.store(true);
      return;
    }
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
  g_pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  g_faulted.store(false);
  g_begin.store(reinterpret_cast<uintptr_t>(begin));
  g_end.store(reinterpret_cast<uintptr_t>(begin) + size);
  struct sigaction action {};
  action.sa_sigaction = OnSigbus;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &g_previous);
}

MappingGuard::~MappingGuard() {
  sigaction(SIGBUS, &g_previous, nullptr);
  g_begin.store(0);
  g_end.store(0);
}

bool MappingGuard::faulted() const { return g_faulted.load(); }

}  // namespace morvex
