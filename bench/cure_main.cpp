// vyr-bench-cure SIZE_MIB FOLDER
// Writes FOLDER/victim, SIZE_MIB MiB of host bytes with a Demo.Append body after them, then has
// the engine beside this program examine it and cure it, as a host does (two ToolsScan calls).
// Run it under vyr-bench-peak to see what a cure of that size costs in memory.
// Prints "size_mib=N status=N treat=N cured_bytes=N examine_s=X cure_s=X".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineLibrary.h"
#include "bases/samples/DemoSamples.h"
#include "platform/posix/FileIo.h"

using namespace vyrbench;

namespace {

// Host bytes that neither compress in the page cache nor match a rule.
bool WriteVictim(const std::string& path, size_t hostBytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::vector<char> chunk(1u << 20);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  bool ok = true;
  for (size_t done = 0; ok && done < hostBytes; done += chunk.size()) {
    for (char& c : chunk) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      c = static_cast<char>(state);
    }
    ok = posix::WriteAll(fd, std::string_view(chunk.data(), std::min(chunk.size(), hostBytes - done)));
  }
  // The body names the host's length; the host's own bytes do not matter to the rule.
  std::string tail = vyrdemo::InfectAppended(std::string());
  const auto length = static_cast<uint32_t>(hostBytes);
  for (int i = 0; i < 4; ++i) tail[16 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  ok = ok && posix::WriteAll(fd, tail);
  return close(fd) == 0 && ok;
}

struct Call {
  uint8_t status = 0, cureCode = 0, treat = 0;
  double seconds = 0;
};

Call ToolsScan(const EngineFunctions& engine, std::string path, uint8_t action) {
  std::vector<uint8_t> marks(MORVEX_MARKS_BYTES, 0);
  int32_t virusCount = 0, archiveKind = 0, filesTested = 0;
  uint8_t skipReport = 0;
  MvString objectPath{static_cast<int32_t>(path.size()), path.data()};
  MvString virusName{0, nullptr};
  Call call;
  const auto start = std::chrono::steady_clock::now();
  engine.toolsScan(objectPath, action, ScanSession::kEngineMode, 0, marks.data(), virusCount,
                   &skipReport, &virusName, &call.cureCode, marks.data(), &call.status,
                   &virusCount, &call.treat, &archiveKind, &filesTested);
  call.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::free(virusName.data);
  return call;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SIZE_MIB FOLDER\n", argv[0]);
    return 2;
  }
  const size_t mib = std::strtoul(argv[1], nullptr, 10);
  const std::string victim = std::string(argv[2]) + "/victim";
  if (mib == 0 || !WriteVictim(victim, mib << 20)) {
    std::fprintf(stderr, "vyr-bench-cure: cannot write %s\n", victim.c_str());
    return 1;
  }
  EngineLibrary library;
  if (!EngineLibrary::loadAndStart("vyr-bench-cure", library)) return 1;
  const EngineFunctions& engine = library.functions();

  const Call examined = ToolsScan(engine, victim, MORVEX_ACTION_EXAMINE);
  const Call cured = ToolsScan(engine, victim, MORVEX_ACTION_CURE);
  engine.destroy();
  engine.unloadEngine();
  struct stat st {};
  const long long curedBytes = stat(victim.c_str(), &st) == 0 ? st.st_size : -1;
  unlink(victim.c_str());
  std::printf("size_mib=%zu status=%u treat=%u cured_bytes=%lld examine_s=%.3f cure_s=%.3f\n", mib,
              examined.status, cured.treat, curedBytes, examined.seconds, cured.seconds);
  return cured.treat == MORVEX_TREAT_CURED && curedBytes == static_cast<long long>(mib << 20) ? 0
                                                                                              : 1;
}
