/*
 * Builds the large and sparse files the engine tests scan, and looks into this process through
 * /proc to tell how far a file was read and whether it is mapped. The two makers create or
 * truncate their file and return its path; ReadThrough and Mapped only read /proc/self and keep no
 * state.
 */
#include "tests/morvex/LargeInfected.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "bases/samples/DemoSamples.h"

namespace morvextest {

namespace fs = std::filesystem;

std::string MakeLargeInfected(const std::string& dir, off_t size) {
  const std::string path = dir + "/large";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  const std::string body = vyrdemo::InfectAppended(std::string(1, 'h')).substr(1);
  // Everything before the body is host: for 256 MiB (268435456 bytes) and a body of B bytes, the
  // body starts at 268435456 − B, and the unwritten hole before it reads as zeros.
  const off_t hostSize = size - static_cast<off_t>(body.size());
  std::string tail = body;
  const auto length = static_cast<uint32_t>(hostSize);
  // Bytes 16 to 19 of the body take the host length low byte first.
  for (int i = 0; i < 4; ++i) tail[16 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  EXPECT_EQ(pwrite(fd, tail.data(), tail.size(), hostSize), static_cast<ssize_t>(tail.size()));
  close(fd);
  return path;
}

std::string MakeSparse(const std::string& dir, const std::string& name, off_t size) {
  const std::string path = dir + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(ftruncate(fd, size), 0);
  close(fd);
  return path;
}

// This process holds the file open at its end: the engine has read it through.
bool ReadThrough(const std::string& path, off_t size) {
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(fd.path(), error) != path) continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    std::string key;
    long long pos = -1;
    // The first line of fdinfo is "pos: N", so reaching size on any descriptor of the path counts.
    if (info >> key >> pos && key == "pos:" && pos >= size) return true;
  }
  return false;
}

bool Mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.size() > path.size() && line.ends_with(" " + path)) return true;
  return false;
}

}  // namespace morvextest
