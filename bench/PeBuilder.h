// Builds valid PE32 and PE32+ files: DOS header and stub, COFF and optional headers, a section
// table and an import table that libyara's pe module reads (pe.imports(), pe.imphash(),
// pe.sections, pe.number_of_sections, pe.timestamp).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Random.h"

namespace vyrbench {

struct ImportedDll {
  std::string name;                     // "kernel32.dll"
  std::vector<std::string> functions;   // imported by name, in this order
};
using ImportSet = std::vector<ImportedDll>;

// pe.imphash() of a file importing these: MD5 of "dll.function,..." in lower case, the dll's
// .dll/.ocx/.sys extension dropped.
std::string ImportHash(const ImportSet& imports);

struct PeLayout {
  bool pe32Plus = false;
  bool dll = false;
  uint32_t timestamp = 0;
  ImportSet imports;
  // Names of the sections between the headers and the import section (which comes last, as
  // ".idata"); each gets a share of the body.
  std::vector<std::string> sectionNames;
  uint64_t size = 0;  // about; rounded to the file alignment
};

struct PeFile {
  std::vector<uint8_t> bytes;
  // Where nothing the pe module reads lives: section bodies before the import section.
  size_t freeBegin = 0, freeEnd = 0;
};

PeFile BuildPe(const PeLayout& layout, Random& rng);

}  // namespace vyrbench
