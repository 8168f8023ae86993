#pragma once

// ClamAV database lines written by the tests, and ClamAV's own container test files.

#include <string>
#include <string_view>
#include <vector>

namespace vyrtest {

// The clamav-testfiles package: one small test program in 44 containers and packers.
inline constexpr const char* kClamTestFiles = "/usr/share/clamav-testfiles";
std::vector<std::string> ClamTestFiles();
// The 64 bytes of the test program's code, which every one of those files holds inside.
std::string ClamCode();

std::string Hex(std::string_view bytes);
// An .hdb line: the file's MD5 digest and size.
std::string HashSignature(const std::string& name, const std::string& file);
// An .ndb line: these bytes anywhere in a file of any type; the byte at wildcard (when given)
// may be anything.
std::string BodySignature(const std::string& name, const std::string& bytes, int wildcard = -1);
// An .ldb line: both parts anywhere in the file.
std::string LogicalSignature(const std::string& name, const std::string& first,
                             const std::string& second);
// Body signatures that keep libclamav busy on a run of zero bytes: each is four runs of zeros at
// varying distances from one another, and libclamav follows every place where they could line
// up. Each costs libclamav about 30 ms of processor time per MiB of zeros (libclamav 1.4).
std::string SlowOnZerosSignatures(int count);

// A file known by its digest and one known by two parts of it, and their databases: hash.hdb
// (VyrTest.Hash) and logic.ldb (VyrTest.Logical), written into a program folder's
// bases/clamav/.
inline constexpr const char* kHashedFile = "a file known by its digest and size\n";
inline constexpr const char* kLogicalFile = "header ALPHA-PART then more bytes BETA-PART end";
void WriteHashAndLogicalDatabases(const std::string& programFolder);

// libclamav's name for a find of a signature that is not ClamAV's own.
inline std::string Unofficial(const std::string& name) { return name + ".UNOFFICIAL"; }

}  // namespace vyrtest
