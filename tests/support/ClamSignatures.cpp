/*
 * Writes ClamAV signature database lines for the tests and reads ClamAV's container test files.
 * Hex turns bytes into the lowercase digits every signature line needs. Hash lines pair an MD5
 * digest with the file size, body lines match bytes anywhere, and logical lines require two parts.
 * WriteHashAndLogicalDatabases puts one hash database and one logical database into a program
 * folder's bases/clamav.
 */
#include "support/ClamSignatures.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "support/TestFolders.h"

namespace vyrtest {

// Only regular files are listed, sorted so the tests see them in the same order on every run.
// directory_iterator throws if the folder is missing.
std::vector<std::string> ClamTestFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kClamTestFiles))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Reads the whole file and keeps 64 bytes starting at offset 0x40.
std::string ClamCode() { return ReadFile(std::string(kClamTestFiles) + "/clam.exe").substr(0x40, 64); }

// Two lowercase digits per byte, high nibble first: "\x1f" becomes "1f".
std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

std::string HashSignature(const std::string& name, const std::string& file) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Produces the MD5 digest; size receives its length, which is 16 bytes.
  EVP_Digest(file.data(), file.size(), digest, &size, EVP_md5(), nullptr);
  return Hex(std::string_view(reinterpret_cast<const char*>(digest), size)) + ":" +
         std::to_string(file.size()) + ":" + name + "\n";
}

std::string BodySignature(const std::string& name, const std::string& bytes, int wildcard) {
  std::string hex = Hex(bytes);
  if (wildcard >= 0) hex.replace(static_cast<size_t>(wildcard) * 2, 2, "??");
  return name + ":0:*:" + hex + "\n";
}

std::string LogicalSignature(const std::string& name, const std::string& first,
                             const std::string& second) {
  // Target 0 allows any file type, and the expression 0&1 requires both subsignatures to be
  // present.
  return name + ";Target:0;0&1;" + Hex(first) + ";" + Hex(second) + "\n";
}

std::string SlowOnZerosSignatures(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    char last[3];
    // Each signature gets its own name and its own final byte, starting at 0x41, so i = 0 ends in
    // "41". Counts up to 191 keep that byte within two hex digits.
    std::snprintf(last, sizeof last, "%02x", 0x41 + i);
    lines += "VyrTest.SlowOnZeros" + std::to_string(i) +
             ":0:*:0000{10-20}0000{10-20}0000{10-20}0000" + last + "\n";
  }
  return lines;
}

// Creates bases/clamav under the program folder if needed, then writes one file for each database.
void WriteHashAndLogicalDatabases(const std::string& programFolder) {
  const std::string folder = programFolder + "/bases/clamav";
  std::filesystem::create_directories(folder);
  WriteFile(folder + "/hash.hdb", HashSignature("VyrTest.Hash", kHashedFile));
  WriteFile(folder + "/logic.ldb", LogicalSignature("VyrTest.Logical", "ALPHA-PART", "BETA-PART"));
}

}  // namespace vyrtest
