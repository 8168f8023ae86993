// MD5 as hex text, for the PE import hashes (pe.imphash()) that the mixed base's rules name.
#pragma once

#include <string>
#include <string_view>

namespace vyrbench {

std::string Md5Hex(std::string_view data);

}  // namespace vyrbench
