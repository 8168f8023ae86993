#include "scanner/engine/EngineCallbacks.h"

namespace {
EngineHost* g_host = nullptr;
}

void EngineCallbacks::SetHost(EngineHost* host) { g_host = host; }
EngineHost* EngineCallbacks::Host() { return g_host; }
