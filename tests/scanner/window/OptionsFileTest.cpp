/*
 * Checks OptionsFile, which saves ScanOptions plus a numbered folder list to an INI-style profile
 * and loads them back, offering each folder through a callback. Saves are expected to write CRLF
 * lines in a fixed key order, replace the whole file, and escape values that hold line breaks or
 * edge blanks. A failed save must throw ProfileWriteError naming the path and leave the old file
 * intact. Loads are expected to reset absent keys to defaults, ignore unparsable values, stop the
 * folder list at its first gap, and set the process's current folder from the location path.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <filesystem>

#include "platform/ProfileFile.h"
#include "scanner/window/OptionsFile.h"
#include "support/TestFolders.h"

using namespace scanner;

namespace fs = std::filesystem;
using vyrtest::ReadFile;
using vyrtest::WriteFile;

namespace {
// The exact bytes a save of default ScanOptions must produce. There are twenty CRLF-terminated
// keys under [Options], spelled byte for byte as they stand, and no [Folders] section when no
// folders are given.
const char kDefaultOptions[] =
    "[Options]\r\nMemory test=0\r\nSectors test=0\r\nFiles test=1\r\nShow Report=0\r\n"
    "CheckChange=0\r\nArchives test=0\r\nWarning=0\r\nInfected files=1\r\nLocation path=\r\n"
    "Code Analyzez=1\r\nRedu Scan=0\r\nReport File=0\r\nReport Override=0\r\n"
    "Report File Name=Report.txt\r\nSound Effects=1\r\nFile Mask=1\r\nLang=1\r\nUse proxy=0\r\n"
    "Proxy server=\r\nProxy port=80\r\n";

// Joins name onto a directory returned by vyrtest::MakeTempDir.
std::string TempFile(const char* name) { return vyrtest::MakeTempDir() + "/" + name; }

// Loads a file's text into fresh defaults; returns the options and the folders offered.
struct Loaded {
  // Starts from a default-constructed ScanOptions, so keys absent from the text show up as
  // defaults.
  ScanOptions options;
  QList<QByteArray> folders;
};
// Writes the text to a temp file, loads it, and collects the offered folders in the order the
// callback receives them.
Loaded Load(const std::string& text) {
  const std::string path = TempFile("load.prf");
  WriteFile(path, text);
  Loaded l;
  OptionsFile::LoadOptions(path, l.options, [&l](const QByteArray& f) { l.folders.append(f); });
  return l;
}
}  // namespace

TEST(OptionsFile, SavingDefaultsGivesTheTwentyOptionLinesAndOneFolderTheWholeExample) {
  const std::string path = TempFile("defaults.prf");
  ScanOptions defaults;
  OptionsFile::SaveOptions(path, defaults, {});
  EXPECT_EQ(ReadFile(path), std::string(kDefaultOptions));

  // A single folder adds a [Folders] section whose keys are numbered from 1.
  OptionsFile::SaveOptions(path, defaults, {"C:\\DATA"});
  EXPECT_EQ(ReadFile(path), std::string(kDefaultOptions) + "[Folders]\r\nFolderName1=C:\\DATA\r\n");
}

TEST(OptionsFile, ASaveReplacesTheWholeFile) {
  const std::string path = TempFile("five.prf");
  ScanOptions o;
  OptionsFile::SaveOptions(path, o, {"/a", "/b", "/c", "/d", "/e"});
  // Appends a stale section to a five-folder save. The next save must drop it along with
  // FolderName4 and FolderName5.
  WriteFile(path, ReadFile(path) + "[Stale]\r\nkey=1\r\n");
  OptionsFile::SaveOptions(path, o, {"/a", "/b", "/c"});
  const Loaded l = Load(ReadFile(path));
  EXPECT_EQ(l.folders, (QList<QByteArray>{"/a", "/b", "/c"}));
  EXPECT_EQ(ReadFile(path).find("Stale"), std::string::npos);
  EXPECT_EQ(ReadFile(path).find("FolderName4"), std::string::npos);
}

TEST(OptionsFile, LoadFollowsTheDesignedRules) {
  // "Report File" is read after "Show Report" and decides when both are present.
  EXPECT_FALSE(Load("[Options]\nShow Report=1\nReport File=0\n").options.ReportFile);
  EXPECT_TRUE(Load("[Options]\nShow Report=1\n").options.ReportFile);
  // Reading folders stops at the first gap.
  EXPECT_EQ(Load("[Folders]\nFolderName1=/x\nFolderName2=/y\nFolderName4=/z\n").folders,
            (QList<QByteArray>{"/x", "/y"}));
  // Absent keys: the proxy port becomes 80, the report name "Report.txt", the proxy server empty.
  ScanOptions before;
  // These non-default values are set beforehand. Their keys are absent from the file, so the load
  // must overwrite them rather than keep them.
  before.ProxyPort = 3128;
  before.ProxyServer = QStringLiteral("proxy.lan");
  before.ReportFileName = QStringLiteral("mine.txt");
  const std::string path = TempFile("empty.prf");
  WriteFile(path, "[Options]\nFiles test=0\n");
  OptionsFile::LoadOptions(path, before, [](const QByteArray&) {});
  EXPECT_EQ(before.ProxyPort, 80);
  EXPECT_EQ(before.ProxyServer, QString());
  EXPECT_EQ(before.ReportFileName, QStringLiteral("Report.txt"));
  EXPECT_FALSE(before.TestFiles);
}

TEST(OptionsFile, BadValuesAreIgnoredAndTheRestIsStillRead) {
  // The section name is lower case and is still read, as Archives test and Redu Scan show.
  const Loaded l = Load(
      "[options]\n"
      "FILE MASK=two\nInfected files=3x\nLang=\nProxy port=eighty\nSound Effects=yes\n"
      "Archives test=1\nRedu Scan=1\n[Folders]\nFolderName1=/kept\n");
  const ScanOptions defaults;
  EXPECT_EQ(l.options.FileMask, defaults.FileMask);
  EXPECT_EQ(l.options.InfectedAction, defaults.InfectedAction);
  EXPECT_EQ(l.options.Language, defaults.Language);
  EXPECT_EQ(l.options.ProxyPort, defaults.ProxyPort);
  EXPECT_EQ(l.options.SoundEffects, defaults.SoundEffects);
  EXPECT_TRUE(l.options.TestArchives);
  EXPECT_TRUE(l.options.RedundantScan);
  EXPECT_EQ(l.folders, (QList<QByteArray>{"/kept"}));

  // Out of range: the language falls back to English; the others are kept as read.
  const Loaded odd = Load("[Options]\nLang=7\nFile Mask=9\nInfected files=-2\nProxy port=65616\n");
  EXPECT_EQ(odd.options.Language, Languages::English);
  EXPECT_EQ(odd.options.FileMask, 9);
  EXPECT_EQ(odd.options.InfectedAction, -2);
  EXPECT_EQ(odd.options.ProxyPort, 80);  // low 16 bits of 65616
  EXPECT_EQ(Load("[Options]\nLang=2\n").options.Language, Languages::Russian);
}

TEST(OptionsFile, LocationPathEndsWithASlashAndBecomesTheCurrentFolder) {
  const std::string folder = vyrtest::MakeTempDir();
  const Loaded l = Load("[Options]\nLocation path=" + folder + "\n");
  // The loaded path gains a '/' at its end.
  EXPECT_EQ(l.options.LocationPath, QByteArray::fromStdString(folder) + '/');
  // fs::canonical resolves symbolic links so the comparison matches the resolved path QDir
  // reports. The process's current folder stays changed for later tests.
  EXPECT_EQ(QDir::currentPath().toStdString(), fs::canonical(folder).string());

  const Loaded empty = Load("[Options]\n");
  // With no Location path key, the path becomes "/" and the current folder moves to the root.
  EXPECT_EQ(empty.options.LocationPath, QByteArray("/"));
  EXPECT_EQ(QDir::currentPath(), QStringLiteral("/"));
}

TEST(OptionsFile, FolderNamesKeepTheirBytes) {
  const QList<QByteArray> folders = {"/home/\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
                                     "/data/caf\xe9 latin-1", "/Photos [2019]"};
  const std::string path = TempFile("bytes.prf");
  OptionsFile::SaveOptions(path, ScanOptions{}, folders);
  // Folder names that are not valid UTF-8, or that hold brackets, come back with the same bytes.
  EXPECT_EQ(Load(ReadFile(path)).folders, folders);
}

// A scanned path may hold a line break and a folder may end in a blank: saving keeps working
// and loading gives back the same bytes.
TEST(OptionsFile, ValuesWithLineBreaksBlanksAndQuotesComeBackAsSaved) {
  // The asserted save forms are as follows. A value with line breaks gets a "%%" prefix, with each
  // LF written as %0A and each CR as %0D. A value ending in a blank is wrapped in double quotes.
  // "/100%" needs no escaping and is written as is. Loading undoes each form.
  ScanOptions saved;
  saved.LocationPath = "/tmp/scanned\nfolder\r/";
  saved.ReportFileName = QStringLiteral(" report .txt ");
  saved.ProxyServer = QStringLiteral("\"proxy.lan\"");
  const QList<QByteArray> folders = {"/home/u/data ", "\t/lead", "/a\nb", "/100%", "'/quoted'", "%%/x"};
  const std::string path = TempFile("odd.prf");
  OptionsFile::SaveOptions(path, saved, folders);
  EXPECT_NE(ReadFile(path).find("\r\nLocation path=%%/tmp/scanned%0Afolder%0D/\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(path).find("\r\nFolderName1=\"/home/u/data \"\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(path).find("\r\nFolderName4=/100%\r\n"), std::string::npos);
  ScanOptions loaded;
  QList<QByteArray> offered;
  OptionsFile::LoadOptions(path, loaded, [&offered](const QByteArray& f) { offered.append(f); });
  EXPECT_EQ(loaded.LocationPath, saved.LocationPath);
  EXPECT_EQ(loaded.ReportFileName, saved.ReportFileName);
  EXPECT_EQ(loaded.ProxyServer, saved.ProxyServer);
  EXPECT_EQ(offered, folders);
}

TEST(OptionsFile, AFailedSaveNamesTheFileAndLeavesTheOldOne) {
  const std::string path = TempFile("kept.prf");
  WriteFile(path, "[Options]\nLang=2\n");
  // A folder where the temporary file should go cannot be made under a regular file.
  const std::string blocked = path + "/inside.prf";
  try {
    OptionsFile::SaveOptions(blocked, ScanOptions{}, {});
    FAIL() << "the save did not fail";
  } catch (const ProfileWriteError& e) {
    // The error message must contain the blocked path.
    EXPECT_NE(std::string(e.what()).find(blocked), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFile(path), "[Options]\nLang=2\n");
}

TEST(OptionsFile, TheSettingsFileIsFoundWhateverItsLetterCase) {
  const std::string config = ProfileFiles::ConfigFolder();
  fs::create_directories(config);
  // The name is written in upper case, and kSettingsFile must still find it.
  WriteFile(config + "/VYR32.INI", "[Options]\nFile Mask=3\n");
  ScanOptions o;
  OptionsFile::LoadOptions(OptionsFile::kSettingsFile, o, [](const QByteArray&) {});
  EXPECT_EQ(o.FileMask, 3);
}

TEST(OptionsFile, ProfileNamesWithoutAnExtensionGetPrf) {
  // Adds .prf only when the last path component has no extension; ".cfg" in a folder name does not
  // count.
  EXPECT_EQ(OptionsFile::WithProfileExtension("/tmp/night"), QStringLiteral("/tmp/night.prf"));
  EXPECT_EQ(OptionsFile::WithProfileExtension("/tmp/night.prf"), QStringLiteral("/tmp/night.prf"));
  EXPECT_EQ(OptionsFile::WithProfileExtension("/tmp/night.ini"), QStringLiteral("/tmp/night.ini"));
  EXPECT_EQ(OptionsFile::WithProfileExtension("/home/u/.cfg/night"),
            QStringLiteral("/home/u/.cfg/night.prf"));
}
