#include "morvex/clamav/ClamMessages.h"

#include "morvex/clamav/ClamLibrary.h"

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

const ClamLibrary* Initialise() {
  static std::once_flag once;
  static bool ready = false;
  const ClamLibrary* library = ClamLibrary::Open();
  if (!library) return nullptr;
  std::call_once(once, [library] {
    // Before cl_init, which may already have something to say.
    library->setMessageCallback(OnMessage);
    ready = library->init(CL_INIT_DEFAULT) == CL_SUCCESS;
  });
  // Again at every start: libclamav outlives this engine, and a copy of the engine loaded
  // later (after an update) points libclamav at its own callback.
  library->setMessageCallback(OnMessage);
  return ready ? library : nullptr;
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
