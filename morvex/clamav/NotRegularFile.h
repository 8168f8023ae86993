#pragma once

#include <string>

namespace morvex {

// What a path leads to when that is not a regular file, in words for a problem line: "a FIFO",
// "a device", "a folder", "a socket", "a link that loops", "a link to nothing", "a link to a
// device"... Empty for a regular file or a link to one. Only lstat and stat look at it: a FIFO
// or a device is never opened, so nothing blocks or reads on and on.
std::string NotRegularFile(const std::string& path);

}  // namespace morvex
