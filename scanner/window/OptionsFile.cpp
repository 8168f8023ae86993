/*
 * Reads and writes the scan options and the objects tree's user folders in an INI-style profile.
 * LoadOptions goes through the Options section line by line with OptionLines and fills only the
 * fields that have a valid entry. It hands each numbered FolderName entry to the caller's
 * callback, then normalises the location path, changes the working folder to it and fills in a
 * default report name. SaveOptions writes the same keys from empty content, and
 * WithProfileExtension completes typed profile names.
 */
#include "scanner/window/OptionsFile.h"

#include <unistd.h>

#include <QFileInfo>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/ProfileFile.h"
#include "platform/posix/TextCase.h"

namespace scanner {

namespace {
constexpr char kOptions[] = "Options";
constexpr char kFolders[] = "Folders";

// Section "Options" read whole as key=value lines; a key's first line counts. Values read as a
// look-up reads them, so that any value saved comes back with its bytes.
class OptionLines {
 public:
  explicit OptionLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  std::optional<std::string> Value(std::string_view key) const {
    for (const std::string& line : lines_) {
      const size_t eq = line.find('=');
      // Keys compare without regard to case, and a line without '=' is skipped.
      if (eq != std::string::npos && posix::SameIgnoringCase(std::string_view(line).substr(0, eq), key))
        return ProfileFiles::ValueOf(std::string_view(line).substr(eq + 1));
    }
    return std::nullopt;
  }

  void Bool(std::string_view key, bool& field) const {
    const auto v = Value(key);
    // Only exactly "0" or "1" changes the field; a missing key or any other value leaves it as it
    // was.
    if (v == "0") field = false;
    if (v == "1") field = true;
  }

  // A decimal number; anything else leaves the field as it is.
  std::optional<std::int64_t> Decimal(std::string_view key) const {
    const auto v = Value(key);
    if (!v || v->empty()) return std::nullopt;
    std::string_view text(*v);
    // from_chars does not accept a leading plus, so it is removed first: "+42" reads as 42.
    if (text.front() == '+') text.remove_prefix(1);
    std::int32_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Trailing text such as "12abc", or a value beyond the 32-bit range, rejects the whole entry.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
  }

 private:
  std::vector<std::string> lines_;
};

std::string Flag(bool b) { return b ? "1" : "0"; }
}  // namespace

void OptionsFile::ApplyOptionDefaults(ScanOptions& options) {
  const QStringList userExtensions = options.UserExtensions;
  options = ScanOptions{};
  options.UserExtensions = userExtensions;  // not an option of the file; nothing fills it
}

void OptionsFile::LoadOptions(const std::string& fileName, ScanOptions& options,
                              const std::function<void(const QByteArray&)>& addFolder) {
  const ProfileSnapshot file = ProfileSnapshot::Read(fileName);
  const OptionLines lines(file.SectionLines(kOptions));

  // Fields without a valid entry keep the value they held before the call.
  lines.Bool("Memory test", options.TestMemory);
  lines.Bool("Sectors test", options.TestSectors);
  lines.Bool("Files test", options.TestFiles);
  lines.Bool("Show Report", options.ReportFile);
  lines.Bool("CheckChange", options.DiskRevisor);
  lines.Bool("Archives test", options.TestArchives);
  lines.Bool("Warning", options.Warning);
  lines.Bool("Code Analyzez", options.HeuristicAnalyser);
  lines.Bool("Redu Scan", options.RedundantScan);
  // Both "Show Report" and "Report File" set ReportFile; this line comes later, so when both are
  // present its value wins.
  lines.Bool("Report File", options.ReportFile);
  lines.Bool("Report Override", options.ReportOverride);
  lines.Bool("Sound Effects", options.SoundEffects);
  lines.Bool("Use proxy", options.UseProxy);

  if (const auto v = lines.Decimal("Infected files")) options.InfectedAction = static_cast<std::int32_t>(*v);
  if (const auto v = lines.Decimal("File Mask")) options.FileMask = static_cast<std::int32_t>(*v);
  // Only the low byte is kept: 258 becomes 2 before the range test.
  if (const auto v = lines.Decimal("Lang")) options.Language = static_cast<LanguageId>(*v & 0xff);
  // Texts exist for the three languages only.
  if (options.Language < Languages::English || options.Language > Languages::Ukrainian)
    options.Language = Languages::English;

  if (const auto v = lines.Value("Location path"); v && !v->empty())
    options.LocationPath = QByteArray::fromStdString(*v);
  // A missing key gives an empty text here, unlike the Bool and Decimal reads, which leave the
  // field alone.
  options.ReportFileName = QString::fromStdString(lines.Value("Report File Name").value_or(""));
  options.ProxyServer = QString::fromStdString(lines.Value("Proxy server").value_or(""));
  // An empty or missing port means 80. A non-numeric port keeps the previous value, and 70000
  // keeps only its low 16 bits, giving 4464.
  if (!lines.Value("Proxy port").value_or("").empty()) {
    if (const auto v = lines.Decimal("Proxy port")) options.ProxyPort = static_cast<std::uint16_t>(*v & 0xffff);
  } else {
    options.ProxyPort = 80;
  }

  // Folders are read from FolderName1 upward and stop at the first missing or empty entry, so a
  // gap in the numbering hides every folder after it.
  for (int n = 1;; ++n) {
    const std::string folder = file.String(kFolders, "FolderName" + std::to_string(n), "");
    if (folder.empty()) break;
    addFolder(QByteArray::fromStdString(folder));
  }

  // The slash is added before chdir, so an empty location path becomes "/".
  if (!options.LocationPath.endsWith('/')) options.LocationPath += '/';
  if (chdir(options.LocationPath.constData()) != 0) {
    // The designed behaviour ignores a failure here.
  }
  if (options.ReportFileName.isEmpty()) options.ReportFileName = QStringLiteral("Report.txt");
}

void OptionsFile::SaveOptions(const std::string& fileName, const ScanOptions& options,
                              const QList<QByteArray>& folders) {
  // Starting from empty content drops keys that are no longer written.
  ProfileEditor file = ProfileEditor::Empty(fileName);
  auto put = [&file](std::string_view key, const std::string& value) {
    file.WriteString(kOptions, key, value);
  };
  put("Memory test", Flag(options.TestMemory));
  put("Sectors test", Flag(options.TestSectors));
  put("Files test", Flag(options.TestFiles));
  put("Show Report", Flag(options.ReportFile));
  put("CheckChange", Flag(options.DiskRevisor));
  put("Archives test", Flag(options.TestArchives));
  put("Warning", Flag(options.Warning));
  put("Infected files", std::to_string(options.InfectedAction));
  put("Location path", options.LocationPath.toStdString());
  put("Code Analyzez", Flag(options.HeuristicAnalyser));
  put("Redu Scan", Flag(options.RedundantScan));
  put("Report File", Flag(options.ReportFile));
  put("Report Override", Flag(options.ReportOverride));
  put("Report File Name", options.ReportFileName.toStdString());
  put("Sound Effects", Flag(options.SoundEffects));
  put("File Mask", std::to_string(options.FileMask));
  put("Lang", std::to_string(options.Language));
  put("Use proxy", Flag(options.UseProxy));
  put("Proxy server", options.ProxyServer.toStdString());
  put("Proxy port", std::to_string(options.ProxyPort));
  int n = 0;
  for (const QByteArray& folder : folders)
    file.WriteString(kFolders, "FolderName" + std::to_string(++n), folder.toStdString());
  file.Save();
}

QString OptionsFile::WithProfileExtension(const QString& path) {
  // "scan" becomes "scan.prf" and "scan.txt" is kept; "scan.", whose suffix reads as empty, is
  // also kept as typed.
  return QFileInfo(path).suffix().isEmpty() && !path.endsWith('.') ? path + QStringLiteral(".prf")
                                                                   : path;
}

}  // namespace scanner
