/*
 * Tests how a file's extension is taken and which extensions each scan choice passes.
 * FileExtension keeps the text from the last dot on, in lower case, or returns nothing when there
 * is no dot. FileTypeSelected takes that extension, the choice 1 to 4, whether archives are on and
 * the user's list. Any choice outside 1 to 4 passes nothing.
 */
#include <gtest/gtest.h>

#include "scanner/scan/FileTypes.h"

TEST(FileTypes, ExtensionIsTakenFromTheLastDotInLowerCase) {
  EXPECT_EQ(FileExtension("SETUP.EXE"), QByteArray(".exe"));
  EXPECT_EQ(FileExtension("backup.tar.GZ"), QByteArray(".gz"));
  EXPECT_EQ(FileExtension("README"), QByteArray());
  // A leading dot is also the last dot, so a dot file's whole name is its extension.
  EXPECT_EQ(FileExtension(".bashrc"), QByteArray(".bashrc"));
  EXPECT_EQ(FileExtension("trailing."), QByteArray("."));
}

TEST(FileTypes, EachChoicePassesItsOwnTypes) {
  // P = Programs, E = Extended, A = All files, U = User defined with {"TXT"}; a trailing +
  // means the choice passes it only with archives on.
  struct Case {
    const char* ext;
    bool programs, programsArc, extended, extendedArc, all, user, userArc;
  };
  const Case cases[] = {
      {".exe", true, true, true, true, true, false, false},
      {".scr", true, true, true, true, true, false, false},
      {".bat", true, true, true, true, true, false, false},
      {".doc", true, true, false, false, true, false, false},
      {".class", true, true, false, false, true, false, false},
      {".shtml", true, true, false, false, true, false, false},
      {".zip", false, true, false, true, true, false, true},
      {".tbb", false, true, false, true, true, false, true},
      {".txt", false, false, false, false, true, true, true},
      {"", false, false, false, false, true, false, false},
      {".7z", false, false, false, false, true, false, false},
  };
  // The user list has "TXT" in upper case and without a dot, yet choice 4 passes ".txt" in the
  // table above.
  const QStringList user{QStringLiteral("TXT")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    EXPECT_EQ(FileTypeSelected(c.ext, 1, false, user), c.programs);
    EXPECT_EQ(FileTypeSelected(c.ext, 1, true, user), c.programsArc);
    EXPECT_EQ(FileTypeSelected(c.ext, 2, false, user), c.extended);
    EXPECT_EQ(FileTypeSelected(c.ext, 2, true, user), c.extendedArc);
    EXPECT_EQ(FileTypeSelected(c.ext, 3, false, user), c.all);
    EXPECT_EQ(FileTypeSelected(c.ext, 4, false, user), c.user);
    EXPECT_EQ(FileTypeSelected(c.ext, 4, true, user), c.userArc);
    // 0 and 5 lie outside the choices and pass nothing, even with archives on.
    EXPECT_FALSE(FileTypeSelected(c.ext, 0, true, user));
    EXPECT_FALSE(FileTypeSelected(c.ext, 5, true, user));
  }
  // With an empty user list, choice 4 passes nothing, not even ".txt".
  EXPECT_FALSE(FileTypeSelected(".txt", 4, false, {}));
}
