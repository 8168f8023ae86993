// File contents of the kinds a scanned disk holds: program-like binaries, text, zero-filled
// images, incompressible data, and large files that mix all of them.
#pragma once

#include <cstdint>
#include <vector>

#include "Random.h"

namespace vyrbench {

enum class ContentKind { Binary, Text, Zero, Random, Mixed };

// Fills the whole buffer (its size is the file's size).
void fillContent(ContentKind kind, Random& rng, std::vector<uint8_t>& buffer);

const char* extensionFor(ContentKind kind);

}  // namespace vyrbench
