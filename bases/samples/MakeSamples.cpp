// Writes the demo samples into the folder given as the only argument.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bases/samples/DemoSamples.h"

namespace {

// Opens with truncation so a rerun replaces older samples. The stream is checked only after close,
// so a failure while opening, writing or flushing ends in the same message and a false result.
bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  // The result of mkdir is ignored: an existing folder is fine, and a folder that cannot be made
  // shows up as a failed Write below.
  mkdir(folder.c_str(), 0755);
  const std::string host = vyrdemo::DemoHost();
  // The && chain stops at the first failed write, so the later samples are not written and the
  // exit code is 1.
  const bool ok = Write(folder + "/eicar.com", vyrdemo::EicarTestFile()) &&
                  Write(folder + "/demo-host.exe", host) &&
                  Write(folder + "/demo-appended.exe", vyrdemo::InfectAppended(host)) &&
                  Write(folder + "/demo-prepended.com", vyrdemo::InfectPrepended(host)) &&
                  Write(folder + "/clean.txt", vyrdemo::CleanText());
  return ok ? 0 : 1;
}
