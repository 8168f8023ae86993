#include "morvex/clamav/ClamMessages.h"

#include <clamav.h>
#include <dlfcn.h>

namespace morvex::ClamMessages {
namespace {

// Not thread_local: a library that can be unloaded keeps no thread-local state.
std::mutex g_turn;
std::mutex g_lock;
Collect* g_collect = nullptr;

void OnMessage(enum cl_msg severity, const char*, const char* message, void* scanContext) {
  // A scan's messages (they carry its context) are not kept.
  if (severity != CL_MSG_ERROR || scanContext || !message) return;
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_collect) g_collect->Add(message);
}

}  // namespace

bool Initialise() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    // libclamav's process-wide state is made once and never taken down: the library stays
    // loaded when the engine that loaded it is unloaded.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&cl_init), &info) && info.dli_fname)
      dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    cl_set_clcb_msg(OnMessage);
    ready = cl_init(CL_INIT_DEFAULT) == CL_SUCCESS;
  });
  // Again at every start: libclamav outlives this engine, and a copy of the engine loaded
  // later (after an update) points libclamav at its own callback.
  cl_set_clcb_msg(OnMessage);
  return ready;
}

Collect::Collect() : turn_(g_turn) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_collect = this;
}

Collect::~Collect() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_collect = nullptr;
}

void Collect::Add(std::string_view message) {
  if (!first_.empty()) return;
  first_.assign(message);
  while (!first_.empty() && (first_.back() == '\n' || first_.back() == ' ')) first_.pop_back();
}

std::string Collect::ErrorOr(std::string_view fallback) const {
  return first_.empty() ? std::string(fallback) : first_;
}

}  // namespace morvex::ClamMessages
