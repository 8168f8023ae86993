// Stands in for the console scanner in tests: writes the task log it is named, sends the task
// report notice, and records how it was started (its folder and one argument per line, then
// "--") in standin.rec in its working folder.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void SendNotice(const std::string& handle, const std::string& task) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder = runtime && *runtime ? std::string(runtime) + "/vyr"
                                                 : "/tmp/vyr-" + std::to_string(getuid());
  const std::string path = folder + "/sched." + handle;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string line = "3025 " + task + "\n";
    (void)!write(fd, line.data(), line.size());
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  std::string handle, task, log;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("/sched:", 0) == 0) {
      const std::string rest = a.substr(7);
      const auto colon = rest.find(':');
      handle = rest.substr(0, colon);
      task = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    if (a.rfind("/log=", 0) == 0) log = a.substr(5);
  }
  if (!log.empty()) {
    std::ofstream out(log, std::ios::binary | std::ios::trunc);
    out << "Scanned " << (argc > 1 ? argv[1] : "") << "\r\nNo viruses found\r\n";
  }
  if (!handle.empty()) SendNotice(handle, task);

  char cwd[4096];
  std::string record = getcwd(cwd, sizeof cwd) ? cwd : "?";
  record += "\n";
  for (int i = 1; i < argc; ++i) record += std::string(argv[i]) + "\n";
  record += "--\n";
  std::ofstream rec("standin.rec", std::ios::binary | std::ios::app);
  rec << record;
  return 0;
}
