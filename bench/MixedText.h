// Text files of the kinds a disk holds: source code, logs, base64 blobs and HTML pages, with the
// URLs, addresses, host names and API names that generic rules look for.
#pragma once

#include <cstdint>
#include <string>

#include "Random.h"

namespace vyrbench {

enum class TextKind { Source, Log, Base64, Html };

std::string MakeText(TextKind kind, size_t size, Random& rng);
const char* ExtensionFor(TextKind kind);

}  // namespace vyrbench
