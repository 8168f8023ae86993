#include "platform/ExeType.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace {
constexpr std::uint16_t kMZ = 0x5A4D;
constexpr std::uint16_t kNE = 0x454E;
constexpr std::uint16_t kPE = 0x4550;
constexpr std::uint16_t kLE = 0x454C;
constexpr std::uint16_t kConsoleSubsystem = 3;

std::uint16_t Word(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Dword(const unsigned char* p) { return Word(p) | static_cast<std::uint32_t>(Word(p + 2)) << 16; }

// Reads `size` bytes at `offset`; false when the file is shorter.
bool ReadAt(int fd, off_t offset, unsigned char* out, size_t size) {
  return pread(fd, out, size, offset) == static_cast<ssize_t>(size);
}
}  // namespace

ExeType ReadExeType(const QByteArray& path) {
  ExeType type;
  // Opening a device can act on it (a tape rewinds): only a regular file is opened. A process
  // may name any path as its program, so the path is not trusted.
  struct stat named {};
  if (stat(path.constData(), &named) != 0 || !S_ISREG(named.st_mode)) return type;
  const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return type;
  struct stat st {};
  std::array<unsigned char, 64> head{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ReadAt(fd, 0, head.data(), head.size())) {
    close(fd);
    return type;
  }
  if (std::memcmp(head.data(), "\x7f" "ELF", 4) == 0) {
    type.elfBits = head[4] == 2 ? 64 : head[4] == 1 ? 32 : 0;
  } else if (Word(head.data()) == kMZ) {
    type.value = kMZ;  // a DOS program unless a newer header follows
    const std::uint32_t next = Dword(head.data() + 0x3C);
    std::array<unsigned char, 0x60> header{};
    if (next >= 0x40 && ReadAt(fd, next, header.data(), header.size())) {
      const std::uint16_t signature = Word(header.data());
      if (signature == kPE && header[2] == 0 && header[3] == 0) {
        // The optional header follows the 20-byte file header; its subsystem version says
        // which Windows the program is marked for, and console programs answer 0.
        const off_t optional = static_cast<off_t>(next) + 24;
        std::array<unsigned char, 70> opt{};
        if (ReadAt(fd, optional, opt.data(), opt.size())) {
          const std::uint16_t subsystem = Word(opt.data() + 68);
          const std::uint16_t version = static_cast<std::uint16_t>(Word(opt.data() + 48) << 8 |
                                                                   (Word(opt.data() + 50) & 0xff));
          type.value = kPE | static_cast<std::uint32_t>(subsystem == kConsoleSubsystem ? 0 : version) << 16;
        }
      } else if (signature == kNE) {
        type.value = kNE | static_cast<std::uint32_t>(Word(header.data() + 0x3E)) << 16;
      } else if (signature == kLE) {
        type.value = kLE;
      }
    }
  }
  close(fd);
  return type;
}

QString ExeTypeText(const ExeType& type) {
  if (type.elfBits != 0) return QStringLiteral("ELF%1").arg(type.elfBits);
  const std::uint32_t v = type.value;
  if (v == 0) return {};
  const std::uint16_t low = v & 0xffff;
  const std::uint16_t high = v >> 16;
  if (low == kMZ) return QStringLiteral("DOS");
  if (low == kLE) return QStringLiteral("VXD");
  if (low == kNE || low == kPE || low == 0) {
    if (high == 0x0300 || high == 0x030A) return QStringLiteral("WIN16");
    if (high == 0x0400) return QStringLiteral("WIN32");
    return QStringLiteral("hi:%1").arg(high);
  }
  return QStringLiteral("lo:%1").arg(low);
}
