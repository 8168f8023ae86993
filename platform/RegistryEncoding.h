#pragma once

#include <QString>
#include <string>
#include <string_view>

// How registry names and values are spelt in the files that hold them: percent-encoded where a
// byte could not stand as itself, and compared without regard to the case of any letter.
namespace RegistryEncoding {

// Percent-encodes '%', control bytes, bytes that are not UTF-8, blanks at either end and every
// byte of `special`; all else stays readable.
std::string Encode(std::string_view s, std::string_view special);

// Registry names ignore the case of every letter, not only ASCII's.
bool SameName(const QString& a, const QString& b);

}  // namespace RegistryEncoding
