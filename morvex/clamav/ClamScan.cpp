#include "morvex/clamav/ClamScan.h"

#include <array>

#include "morvex/ThreadCpuTime.h"
#include "morvex/clamav/ClamDatabases.h"
#include "morvex/clamav/ClamLibrary.h"

namespace morvex::ClamScan {
namespace {

struct Context {
  const std::atomic<bool>& stop;
  const InnerFn& inner;
  std::string_view name;
  std::chrono::nanoseconds innerTime{};  // what the callback took, on libclamav's thread
};

// libclamav names some layers after the temporary file it wrote them to
// ("clamav-<32 hex digits>.tmp"): no name of the object's own.
bool IsTemporaryName(std::string_view name) {
  constexpr std::string_view kPrefix = "clamav-", kSuffix = ".tmp";
  if (name.size() != kPrefix.size() + 32 + kSuffix.size()) return false;
  if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(name.size() - kSuffix.size()) != kSuffix)
    return false;
  const std::string_view digits = name.substr(kPrefix.size(), 32);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A layer's own name, without leading slashes; empty when it has none.
std::string_view OwnName(const char* name) {
  std::string_view own = name ? name : "";
  while (!own.empty() && own.front() == '/') own.remove_prefix(1);
  return IsTemporaryName(own) ? std::string_view() : own;
}

// An object without a name of its own is called after its type: "[msexe]" for CL_TYPE_MSEXE.
std::string TypeName(const char* type) {
  std::string_view t = type ? type : "data";
  if (t.substr(0, 8) == "CL_TYPE_") t.remove_prefix(8);
  std::string shown = "[";
  for (const char c : t) shown += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return shown + "]";
}

cl_error_t OnInspect(int, const char* type, const char** ancestors, size_t, const char* fileName,
                     size_t fileSize, const char* fileBuffer, uint32_t recursionLevel,
                     uint32_t layerAttributes, void* contextPtr) {
  auto* context = static_cast<Context*>(contextPtr);
  if (!context) return CL_CLEAN;
  // Called a find: libclamav stops the whole scan at its first find (the result is dropped).
  if (context->stop.load(std::memory_order_relaxed)) return CL_VIRUS;
  // The object itself was matched already; a normalised layer is text rewritten for
  // libclamav's own signatures, not bytes that were in the file.
  if (recursionLevel == 0 || (layerAttributes & LAYER_ATTRIBUTES_NORMALIZED) || !fileBuffer)
    return CL_CLEAN;
  // Layers between without a name of their own (a decompressed stream, a decoded part) are left
  // out, as the archive walk leaves them out.
  std::string full(context->name);
  for (uint32_t level = 1; ancestors && level < recursionLevel; ++level) {
    const std::string_view layer = OwnName(ancestors[level]);
    if (!layer.empty()) (full += '/') += layer;
  }
  const std::string_view own = OwnName(fileName);
  (full += '/') += own.empty() ? TypeName(type) : std::string(own);
  const std::chrono::nanoseconds start = ThreadCpuTime();
  context->inner(full, reinterpret_cast<const uint8_t*>(fileBuffer), fileSize);
  context->innerTime += ThreadCpuTime() - start;
  return CL_CLEAN;
}

cl_scan_options ScanOptions(const Options& options) {
  cl_scan_options scan{};
  if (options.containers) scan.parse = ~0u & ~static_cast<uint32_t>(CL_SCAN_PARSE_IMAGE_FUZZY_HASH);
  if (options.level >= RuleLevel::Analyser) scan.general |= CL_SCAN_GENERAL_HEURISTICS;
  if (options.level >= RuleLevel::Redundant)
    scan.heuristic |= CL_SCAN_HEURISTIC_BROKEN | CL_SCAN_HEURISTIC_MACROS |
                      CL_SCAN_HEURISTIC_ENCRYPTED_ARCHIVE | CL_SCAN_HEURISTIC_ENCRYPTED_DOC |
                      CL_SCAN_HEURISTIC_PHISHING_SSL_MISMATCH | CL_SCAN_HEURISTIC_PHISHING_CLOAK;
  return scan;
}

// What libclamav's result code says about the object.
ClamVerdict VerdictOf(const ClamLibrary& clam, cl_error_t rc, const char* virusName) {
  if (rc == CL_VIRUS) {
    const std::string_view found = virusName ? virusName : "ClamAV.Unnamed";
    return {IsSuspiciousName(found) ? ClamVerdict::Kind::Suspicious : ClamVerdict::Kind::Virus,
            std::string(found)};
  }
  if (rc == CL_CLEAN || rc == CL_BREAK) return {};
  return {ClamVerdict::Kind::Failed, std::string("libclamav: ") + clam.errorText(rc)};
}

}  // namespace

void Prepare(const ClamLibrary& clam, cl_engine* engine) { clam.engineSetInspection(engine, OnInspect); }

ClamVerdict Run(const ClamDatabases& databases, std::string_view name, const uint8_t* data,
                size_t size, const Options& options, const std::atomic<bool>& stop,
                const InnerFn& inner) {
  if (!databases.engine()) return {};
  const ClamLibrary& clam = databases.library();
  const std::chrono::nanoseconds start = ThreadCpuTime();
  static const uint8_t kNothing = 0;
  cl_fmap_t* map = clam.mapMemory(data ? data : &kNothing, size);
  if (!map) return {ClamVerdict::Kind::Failed, "libclamav could not map the object"};
  const std::string named(name);
  Context context{stop, inner, name};
  cl_scan_options scan = ScanOptions(options);
  const char* virusName = nullptr;
  unsigned long scanned = 0;
  const cl_error_t rc = clam.scanMap(map, named.c_str(), &virusName, &scanned,
                                     databases.engine(), &scan, &context);
  clam.mapClose(map);
  ClamVerdict verdict =
      stop.load() ? ClamVerdict{ClamVerdict::Kind::Stopped, {}} : VerdictOf(clam, rc, virusName);
  verdict.took = ThreadCpuTime() - start - context.innerTime;
  return verdict;
}

bool IsSuspiciousName(std::string_view name) {
  static constexpr std::array<std::string_view, 3> kPrefixes = {"Heuristics.", "PUA.",
                                                                "Heuristic."};
  for (const std::string_view prefix : kPrefixes)
    if (name.substr(0, prefix.size()) == prefix) return true;
  return false;
}

}  // namespace morvex::ClamScan
