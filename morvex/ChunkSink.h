#pragma once

#include <cstddef>
#include <cstdint>

namespace morvex {

// Receives an object's bytes part after part, in order, as they are read.
class ChunkSink {
 public:
  virtual ~ChunkSink() = default;
  virtual void Take(const uint8_t* part, size_t size) = 0;
};

}  // namespace morvex
