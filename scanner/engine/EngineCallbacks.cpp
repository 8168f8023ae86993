/*
 * Holds the engine's callback receivers: one process-wide, and one per thread that, once set, is
 * used instead.
 */
#include "scanner/engine/EngineCallbacks.h"

namespace {
EngineHost* g_host = nullptr;
thread_local EngineHost* t_host = nullptr;
}  // namespace

void EngineCallbacks::SetHost(EngineHost* host) { g_host = host; }
void EngineCallbacks::SetThreadHost(EngineHost* host) { t_host = host; }
EngineHost* EngineCallbacks::Host() { return t_host ? t_host : g_host; }
