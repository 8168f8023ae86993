// Writes small archives of every opened format as the archive fuzzer's first inputs.
#include <cstdio>
#include <fstream>
#include <string>

#include "bases/samples/DemoSamples.h"
#include "support/ArchiveMaker.h"

// Takes one argument, the folder to write into; any other count prints the usage and exits with 2,
// distinct from the 1 of a failed write.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using vyrtest::MakeArchive;
  // A clean top-level member plus the test file under a folder, shared by most seeds below so each
  // holds a nested member name.
  const std::vector<vyrtest::Member> members = {{"a.txt", "clean"},
                                                {"d/eicar.com", vyrdemo::EicarTestFile()}};
  // Built once and used twice: as a.zip and as the only member of a.tar.gz, giving an archive
  // inside an archive.
  const std::string nested = MakeArchive({"zip"}, members);
  const std::pair<const char*, std::string> seeds[] = {
      {"a.zip", nested},
      {"a.7z", MakeArchive({"7zip"}, members)},
      {"a.tar.gz", MakeArchive({"ustar", "gzip"}, {{"inner.zip", nested}})},
      {"a.tar.bz2", MakeArchive({"ustar", "bzip2"}, members)},
      {"a.tar.xz", MakeArchive({"ustar", "xz"}, members)},
      {"a.tar.zst", MakeArchive({"ustar", "zstd"}, members)},
      {"a.cpio", MakeArchive({"newc"}, members)},
      {"a.ar", MakeArchive({"argnu"}, {{"x", "y"}})},
      {"a.gz", MakeArchive({"raw", "gzip"}, {{"x", vyrdemo::EicarTestFile()}})},
      {"a.rar", vyrtest::MakeStoredRar5(members)},
      {"a.cab", vyrtest::MakeCab({{"e.com", vyrdemo::EicarTestFile()}})},
  };
  for (const auto& [name, bytes] : seeds) {
    // Each seed goes under its own name in the folder, replacing any file already there.
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream failed, so this one check covers both; seeds written
    // before stay.
    if (!out) return 1;
  }
  return 0;
}
