// Writes the decompression bomb the tests feed the engine: a zip holding 1 GiB of zeros,
// deflated (about 1 MiB on disk). A lone gzip of zeros would not do: libarchive takes
// decompressed zeros for an empty tar and never reads on. Built once at build time and
// streamed, so the generator never holds the GiB.
#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_options(a, "zip:compression=deflate,zip:compression-level=9");
  if (archive_write_open_filename(a, argv[1]) != ARCHIVE_OK) {
    std::fprintf(stderr, "%s\n", archive_error_string(a));
    return 1;
  }
  constexpr long long kTotal = 1LL << 30;
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "zeros.bin");
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_size(entry, kTotal);
  archive_write_header(a, entry);
  const std::vector<char> zeros(1 << 20, 0);
  for (long long done = 0; done < kTotal; done += static_cast<long long>(zeros.size()))
    if (archive_write_data(a, zeros.data(), zeros.size()) < 0) {
      std::fprintf(stderr, "%s\n", archive_error_string(a));
      return 1;
    }
  archive_entry_free(entry);
  const int r = archive_write_close(a);
  archive_write_free(a);
  return r == ARCHIVE_OK ? 0 : 1;
}
