#pragma once

#include <string>

namespace vyrtest {

// Points HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR at fresh short folders under /tmp.
void IsolateUserFolders();
void RemoveIsolatedFolders();

// A fresh temporary folder (mkdtemp under /tmp), removed at the end of the test process.
std::string MakeTempDir();

// The engine setting that keeps the system's ClamAV databases out; MakeProgramFolder's settings
// file has it.
inline constexpr const char* kNoSystemClamDatabases = "clamav_system_folder = none";

// A fresh program folder holding copies of the built libmorvex.so and bases/,
// so that a test can change what lies beside the program without touching the build.
std::string MakeProgramFolder(bool withEngine = true, bool withBases = true);

// Where the build lays out the program folder.
std::string BuiltProgramFolder();

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// The text with every line end as CR LF, the way the profile files are written.
std::string Crlf(const std::string& text);

}  // namespace vyrtest
