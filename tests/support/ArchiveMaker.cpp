/*
 * Builds archive bytes in memory for the tests. libarchive's writer streams each format into a
 * std::string through a write callback. Cabinets come from running gcab on members written to a
 * temporary folder. Rar5 archives are assembled by hand from blocks, using the CRC-32,
 * variable-length integer and little-endian helpers. Each maker returns the complete archive as a
 * string and throws std::runtime_error when a step fails.
 */
#include "support/ArchiveMaker.h"

#include <archive.h>
#include <archive_entry.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>

// posix_spawnp needs the current environment so that the child can find gcab on PATH.
extern char** environ;

namespace vyrtest {
namespace {

// Frees the writer when the unique_ptr goes away, including when Check throws partway through.
struct WriterCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Only results below ARCHIVE_WARN, that is failures, throw; warnings pass. The message takes
// libarchive's own error text when one is set, and "?" otherwise.
void Check(archive* a, int r, const char* what) {
  if (r < ARCHIVE_WARN)
    throw std::runtime_error(std::string(what) + ": " +
                             (archive_error_string(a) ? archive_error_string(a) : "?"));
}

// The write callback. It appends every byte to the string passed as client data and reports the
// full size as written.
la_ssize_t Append(archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

// mkdtemp replaces the Xs in the buffer in place with a unique name and creates the folder, so the
// buffer itself holds the result.
std::string TempDir() {
  char pattern[] = "/tmp/vyrcabXXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// Failures of opening and writing are both seen through the stream state checked afterwards.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Standard CRC-32 with the reflected polynomial, a starting value of all ones and a final
// inversion. An empty string gives 0.
uint32_t Crc32(const std::string& bytes) {
  // The 256-entry table is built once, on the first call, and reused after that.
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Each byte indexes the table with the low byte of the running value, which is then shifted
  // right by eight.
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Seven bits per byte, lowest first, with the top bit set on every byte but the last. For example,
// 300 becomes 0xAC 0x02. The do-while makes 0 a single 0x00 byte.
std::string Vint(uint64_t v) {
  std::string out;
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (v);
  return out;
}

// Little-endian: 0x12345678 becomes 78 56 34 12.
std::string Le32(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// A rar5 block: CRC32 of what follows it, the size of the header, then the header.
std::string Rar5Block(const std::string& header) {
  // The CRC covers the size field as well as the header, but not the CRC itself.
  const std::string sized = Vint(header.size()) + header;
  return Le32(Crc32(sized)) + sized;
}

}  // namespace

std::string MakeArchive(const ArchiveLayout& layout, const std::vector<Member>& members) {
  // The writer must be configured with format, filter, options and passphrase before
  // archive_write_open.
  std::unique_ptr<archive, WriterCloser> a(archive_write_new());
  Check(a.get(), archive_write_set_format_by_name(a.get(), layout.format), layout.format);
  // "none" means no filter call at all.
  if (std::string_view(layout.filter) != "none")
    Check(a.get(), archive_write_add_filter_by_name(a.get(), layout.filter), layout.filter);
  if (layout.options) Check(a.get(), archive_write_set_options(a.get(), layout.options), layout.options);
  if (layout.passphrase) Check(a.get(), archive_write_set_passphrase(a.get(), layout.passphrase), "passphrase");
  // Writers pad to whole blocks otherwise; the tests want the bytes as they are.
  archive_write_set_bytes_in_last_block(a.get(), 1);
  std::string out;
  // Null open and close callbacks; Append receives &out as its client data.
  Check(a.get(), archive_write_open(a.get(), &out, nullptr, Append, nullptr), "open");
  for (const Member& m : members) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                   archive_entry_free);
    archive_entry_set_pathname(entry.get(), m.name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(m.bytes.size()));
    // A fixed modification time, so the same members give the same bytes on every run.
    archive_entry_set_mtime(entry.get(), 1000000000, 0);
    Check(a.get(), archive_write_header(a.get(), entry.get()), "header");
    size_t done = 0;
    // Data goes in chunks of at most 1 MiB. An empty member writes only its header.
    while (done < m.bytes.size()) {
      const la_ssize_t n = archive_write_data(a.get(), m.bytes.data() + done,
                                              std::min<size_t>(m.bytes.size() - done, 1u << 20));
      // A zero or negative count from archive_write_data is turned into a thrown error through
      // Check.
      if (n <= 0) Check(a.get(), ARCHIVE_FATAL, "data");
      done += static_cast<size_t>(n);
    }
  }
  // Closing writes the archive's final bytes, so out is complete only after this call succeeds.
  Check(a.get(), archive_write_close(a.get()), "close");
  return out;
}

std::string MakeCab(const std::vector<Member>& members) {
  const std::string dir = TempDir();
  // The cabinet is written into the same temporary folder as the members.
  std::vector<std::string> args = {"gcab", "-c", "-n", "-z", dir + "/out.cab"};
  for (size_t i = 0; i < members.size(); ++i) {
    // gcab stores the names as given on its command line: one flat folder.
    WriteBytes(dir + "/" + members[i].name, members[i].bytes);
    args.push_back(dir + "/" + members[i].name);
  }
  // argv points into the strings in args, so args must stay alive until the spawn has returned.
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp looks up gcab on PATH. The parent then waits for it and accepts only a normal
  // exit with status 0.
  if (posix_spawnp(&pid, "gcab", nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start gcab");
  int status = 0;
  waitpid(pid, &status, 0);
  // A crash or a non-zero exit both count as a failure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("gcab failed");
  std::ifstream in(dir + "/out.cab", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  // Member names must be plain file names, because no subfolders are created. The folder is
  // removed last, as rmdir works only once it is empty.
  for (const Member& m : members) unlink((dir + "/" + m.name).c_str());
  unlink((dir + "/out.cab").c_str());
  rmdir(dir.c_str());
  return s.str();
}

std::string MakeStoredRar5(const std::vector<Member>& members) {
  // The length 8 is given explicitly because the rar5 signature ends in a zero byte, which the
  // plain C-string constructor would stop at.
  std::string out("Rar!\x1a\x07\x01\x00", 8);
  // Main archive header: type 1, no header flags, no archive flags.
  out += Rar5Block(Vint(1) + Vint(0) + Vint(0));
  for (const Member& m : members) {
    std::string header = Vint(2);              // file header
    header += Vint(0x0002);                    // a data area follows
    header += Vint(m.bytes.size());            // its size
    header += Vint(0x0004);                    // file flags: data CRC32 present
    header += Vint(m.bytes.size());            // unpacked size
    // The file mode is written in octal: a regular file with mode 644.
    header += Vint(0100644);                   // attributes: a Unix host's file mode
    header += Le32(Crc32(m.bytes));            // data CRC32
    header += Vint(0);                         // compression: version 0, stored
    header += Vint(1);                         // host OS: Unix
    header += Vint(m.name.size()) + m.name;
    // With stored compression, the member's bytes follow its header block unchanged, so the data
    // size and the unpacked size are the same.
    out += Rar5Block(header) + m.bytes;
  }
  // End of archive: type 5, no flags.
  out += Rar5Block(Vint(5) + Vint(0) + Vint(0));
  return out;
}

}  // namespace vyrtest
