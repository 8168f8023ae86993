/*
 * Checks that ProgramFolder defaults to the running program's folder, and that File joins a name
 * with exactly one slash whether or not the folder ends in one.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "platform/ProgramFolder.h"

TEST(ProgramFolder, DefaultsToTheFolderOfTheRunningProgram) {
  const ProgramFolder folder;
  EXPECT_EQ(QFile::decodeName(folder.Path()), QCoreApplication::applicationDirPath());
  EXPECT_EQ(folder.File("bases"), folder.Path() + "/bases");
}

TEST(ProgramFolder, JoinsNamesWithoutDoubleSlashes) {
  EXPECT_EQ(ProgramFolder("/opt/vyr/").File("libmorvex.so"), QByteArray("/opt/vyr/libmorvex.so"));
  EXPECT_EQ(ProgramFolder("/").File("x"), QByteArray("/x"));
}
