#pragma once

#include <sys/types.h>

#include <string>

namespace morvextest {

// A sparse file DIR/large of `size` bytes whose last bytes are a Demo.Append body, so that only
// a complete read finds it. The body's length field holds only 32 bits: it carries the host
// length modulo 2^32, as the rule reads it.
std::string MakeLargeInfected(const std::string& dir, off_t size);

// A sparse file DIR/NAME of `size` zero bytes.
std::string MakeSparse(const std::string& dir, const std::string& name, off_t size);

// Whether some descriptor of this process has read the file at `path` up to `size`.
bool ReadThrough(const std::string& path, off_t size);

// Whether this process maps the file at `path`: the engine has read it and examines the mapping.
bool Mapped(const std::string& path);

}  // namespace morvextest
