#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvex {

// A short name for what an object's first bytes say it is, for the rules' `filetype`:
//   EXE    a PE program, or an MZ program without a PE header
//   DLL    a PE library (the DLL flag of its file header)
//   ELF    an ELF object          MACHO  a Mach-O object (either order, fat too)
//   PDF    a PDF document         OLE    an OLE compound file (old Office documents)
//   ZIP    a zip archive (Office documents and jars too)
//   RAR, 7Z, GZIP                 archives and compressed streams of those formats
//   SCRIPT a text that starts with "#!"
// Empty for anything else.
std::string_view FileType(const uint8_t* data, size_t size);

}  // namespace morvex
