/*
 * Tests ReportFile, which writes a scan's report to disk. OpenReport writes the header,
 * AppendFindingLine writes one line per finding, WriteReportSummary writes the counters and the
 * scan time, and TakeWriteFailure hands over, once, any error met while writing. The rig fixes the
 * clock and the locale so the text can be compared byte for byte, and its Scan makes the three
 * calls in the order the driver makes them. Further tests cover escaping of names anyone can
 * choose, appending versus replacing, the language of each scan, switching off when the file
 * cannot be opened, and refusing links, special files and a file swapped in mid-scan.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "scanner/scan/ReportFile.h"
#include "scanner/window/TextTable.h"
#include "support/TestFolders.h"

using scanner::TextTable;

namespace {
// A clock that returns whatever the test sets: the monotonic value measures the scan's length, and
// Now gives the date and time in the header.
struct FixedClock : Clock {
  std::int64_t MonotonicMs() const override { return monotonic; }
  QDateTime Now() const override { return now; }
  std::int64_t monotonic = 0;
  QDateTime now{QDate(2001, 12, 11), QTime(14, 3, 22)};
};

struct ReportRig {
  ScanOptions options;
  ScanState state;
  ScanCounters counters;
  // The header reads these as kernel v.12, 950 viruses known and 3 libraries loaded.
  EngineStartResult engine{12, 950, 3, nullptr};
  ProgramFolder folder{QByteArray::fromStdString(vyrtest::MakeTempDir())};
  TextTable texts;
  // The German locale gives the header's date as 11.12.01.
  UserFormats formats{QLocale(QStringLiteral("de_DE"))};
  FixedClock clock;
  ReportFile report{options, state, counters, engine, folder, texts, formats, clock};

  // Every rig starts with the report switched on.
  ReportRig() { options.ReportFile = true; }
  std::string Path() const { return report.ReportPath().toStdString(); }
  std::string Read() const { return vyrtest::ReadFile(Path()); }
  // One scan as the driver runs it, with one finding.
  void Scan(const QByteArray& object, const QString& status, const QString& action) {
    // The start time is taken before OpenReport and the clock moves 42 000 ms before the summary,
    // so the summary reads "Scan time : 00:00:42".
    state.StartTimeMs = clock.monotonic;
    report.OpenReport();
    report.AppendFindingLine(object, status, action);
    // The counters are set after the finding line, since only the summary reads them.
    counters = ScanCounters{};
    counters.Files = 347;
    counters.VirusBodies = 1;
    counters.Disinfected = 1;
    clock.monotonic += 42'000;
    report.WriteReportSummary();
  }
};

// The 68-dash rule that frames the header and the summary.
const std::string kRule(68, '-');
}  // namespace

TEST(ReportFile, AScanWithOneFindingHasTheDesignedLayout) {
  ReportRig rig;
  rig.Scan("/games/run.com", "infected: Demo.100", "Cured");
  EXPECT_EQ(rig.Read(),
            kRule + "\r\n" +
            "           \"VYR v1.30a for Win32\" Report file (kernel v.12)\r\n"
            "                   Created 11.12.01  14:03:22\r\n"
            "                       3 libraries loaded\r\n"
            "                      950 viruses known\r\n" +
            kRule + "\r\n" +
            "/games/run.com\t - infected: Demo.100  Cured\r\n"
            "\r\n"
            "Files tested    : 347\r\n"
            "Infected files  : 1\r\n"
            "Suspected files : 0\r\n"
            "Cured files     : 1\r\n"
            "Deleted files   : 0\r\n"
            "Scan time : 00:00:42\r\n" +
            kRule + "\r\n\r\n\r\n");
  // A report written in full leaves no failure to take.
  EXPECT_TRUE(rig.report.TakeWriteFailure().isEmpty());
}

// Names and virus names are bytes anyone may choose: escaped, they stay in their line.
TEST(ReportFile, AFindingThatLooksLikeReportLinesStaysOneLine) {
  ReportRig rig;
  // The name holds a tab, CRLFs, a forged finding line, a forged summary line and a 0xFF byte, and
  // the status holds CRLF, an escape sequence and a backslash. In the report each control byte
  // must appear as \t, \r, \n or \xNN and each backslash doubled, so the whole finding stays on
  // one line.
  rig.Scan("/d/a.com\tx\r\nFAKE.exe\t - infected: Fake  Deleted\r\nFiles tested    : 0\r\nb\xFF",
           QString::fromUtf8("infected: Evil\r\nName\x1B[0m\\"), QStringLiteral("Cured"));
  const std::string report = rig.Read();
  EXPECT_NE(report.find("\r\n/d/a.com\\tx\\r\\nFAKE.exe\\t - infected: Fake  Deleted\\r\\n"
                        "Files tested    : 0\\r\\nb\\xFF\t - infected: Evil\\r\\nName\\x1B[0m\\\\"
                        "  Cured\r\n\r\nFiles tested    : 347\r\n"),
            std::string::npos)
      << report;
  // No line of the report may begin with the forged text.
  EXPECT_EQ(report.find("\nFAKE"), std::string::npos);
  EXPECT_EQ(report.find("\nFiles tested    : 0"), std::string::npos);
}

TEST(ReportFile, AppendsOrReplacesAndFollowsTheLanguageOfEachScan) {
  ReportRig rig;
  rig.engine.librariesLoaded = 0;
  // With no libraries loaded the libraries line is left out. The first scan is in English and the
  // second in Russian, and both go into the same file.
  rig.Scan("/a", "x", "");
  rig.options.Language = Languages::Russian;
  rig.Scan("/b", "y", "");
  const std::string both = rig.Read();
  // No libraries line when none was loaded: five header lines.
  EXPECT_EQ(both.find("libraries loaded"), std::string::npos);
  EXPECT_NE(both.find("/a\t - x  \r\n"), std::string::npos);
  EXPECT_NE(both.find("Файл отчёта \"ВЫР v1.30a для Win32\" (kernel v.12)"), std::string::npos);
  EXPECT_NE(both.find("Протестированно файлов : 347\r\n"), std::string::npos);
  // The second scan is appended after the first, so the English summary comes before the Russian
  // one.
  EXPECT_LT(both.find("Files tested"), both.find("Протестированно"));

  // With ReportOverride set, the third scan replaces the file, so only /c is left in it.
  rig.options.ReportOverride = true;
  rig.options.Language = Languages::English;
  rig.Scan("/c", "z", "");
  const std::string last = rig.Read();
  EXPECT_EQ(last.find("/a\t"), std::string::npos);
  EXPECT_EQ(last.find("/b\t"), std::string::npos);
  EXPECT_NE(last.find("/c\t"), std::string::npos);
}

TEST(ReportFile, NothingIsWrittenWhenOffOrWhenTheFileCannotBeOpened) {
  ReportRig rig;
  // An empty file name switches the report option off in these options.
  rig.options.ReportFileName.clear();
  rig.report.OpenReport();
  EXPECT_FALSE(rig.options.ReportFile);  // switched off for good

  ReportRig blocked;
  // A file in a folder that does not exist cannot be opened: the option is switched off and no
  // failure is recorded.
  blocked.options.ReportFileName = QStringLiteral("missing-folder/report.txt");
  blocked.report.OpenReport();
  EXPECT_FALSE(blocked.options.ReportFile);
  EXPECT_TRUE(blocked.report.TakeWriteFailure().isEmpty());  // silently, as designed
}

TEST(ReportFile, AReportLostDuringTheScanIsNamedOnceAndNotBegunAgain) {
  ReportRig rig;
  rig.report.OpenReport();
  // The file is removed once it is open, so every later write fails; it is not made again, and its
  // path is named in exactly one failure.
  std::filesystem::remove(rig.Path());
  rig.report.AppendFindingLine("/x", "infected: V", "");
  rig.report.AppendFindingLine("/y", "infected: V", "");
  rig.report.WriteReportSummary();
  EXPECT_FALSE(std::filesystem::exists(rig.Path()));
  const QString failure = rig.report.TakeWriteFailure();
  EXPECT_TRUE(failure.contains(QString::fromStdString(rig.Path()))) << failure.toStdString();
  EXPECT_TRUE(rig.report.TakeWriteFailure().isEmpty());
  EXPECT_TRUE(rig.options.ReportFile);  // the option stays as the user set it

  // The next scan writes a whole report again.
  rig.Scan("/z", "infected: V", "");
  EXPECT_NE(rig.Read().find("/z\t"), std::string::npos);
}

// Whoever may write beside the program could put a link where the report goes: the report is
// written only as a regular file of its own, in both modes, and the refusal is named.
TEST(ReportFile, NeverWritesThroughALinkOrIntoASpecialFile) {
  const std::string victim = vyrtest::MakeTempDir() + "/victim";
  struct Case {
    const char* what;
    bool replace;
    // plant puts something at the report's path before the scan, and why is the text that the
    // failure message must contain.
    std::function<void(const std::string&)> plant;
    const char* why;
  };
  const Case cases[] = {
      {"link, replacing", true,
       [&](const std::string& p) { std::filesystem::create_symlink(victim, p); }, "symbolic link"},
      {"link, appending", false,
       [&](const std::string& p) { std::filesystem::create_symlink(victim, p); }, "symbolic link"},
      {"dangling link", true,
       [](const std::string& p) { std::filesystem::create_symlink(p + ".made", p); },
       "symbolic link"},
      {"FIFO", true, [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"folder", false,
       [](const std::string& p) { std::filesystem::create_directory(p); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The victim is written anew for each case, so any write through a link, in this case or an
    // earlier one, would show.
    vyrtest::WriteFile(victim, "root:x:0:0\n");
    ReportRig rig;
    rig.options.ReportOverride = c.replace;
    c.plant(rig.Path());
    rig.Scan("/x", "infected: V", "");
    EXPECT_EQ(vyrtest::ReadFile(victim), "root:x:0:0\n");
    EXPECT_FALSE(std::filesystem::exists(rig.Path() + ".made"));
    const QString failure = rig.report.TakeWriteFailure();
    EXPECT_TRUE(failure.contains(QString::fromStdString(rig.Path())) && failure.contains(c.why))
        << failure.toStdString();
  }
}

// The report is reopened for every line: what takes its place meanwhile is not written into.
TEST(ReportFile, AReportReplacedDuringTheScanIsNotFollowed) {
  const std::string victim = vyrtest::MakeTempDir() + "/victim";
  const std::function<void(const std::string&)> replacements[] = {
      [&](const std::string& p) { std::filesystem::create_symlink(victim, p); },
      [&](const std::string& p) { vyrtest::WriteFile(p, "someone else's\n"); },
  };
  for (const auto& replace : replacements) {
    vyrtest::WriteFile(victim, "root:x:0:0\n");
    ReportRig rig;
    rig.report.OpenReport();
    // Made beside it and renamed over it: a new file cannot be given the report's inode.
    replace(rig.Path() + ".tmp");
    std::filesystem::rename(rig.Path() + ".tmp", rig.Path());
    rig.report.AppendFindingLine("/x", "infected: V", "");
    rig.report.WriteReportSummary();
    EXPECT_EQ(vyrtest::ReadFile(victim), "root:x:0:0\n");
    // The line for /x is in neither the file now at the path nor the victim, and the lost write is
    // recorded as a failure.
    EXPECT_EQ(rig.Read().find("/x\t"), std::string::npos);
    EXPECT_FALSE(rig.report.TakeWriteFailure().isEmpty());
  }
}
