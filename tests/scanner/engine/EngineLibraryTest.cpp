/*
 * Tests the loader of the engine's shared library. A missing file, or a library that lacks an
 * entry point, is refused with an error that names it, and every call on a library that is not
 * loaded leaves the caller's outputs as they were. Against the real engine, loaded from a fresh
 * program folder, one scan of the sample file reports it infected. A second scan with the same
 * marks does not add to the virus count, and after Destroy and UnLoadEngine a scan call again does
 * nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "scanner/engine/EngineLibrary.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;

TEST(EngineLibrary, AMissingLibraryIsNamedAndEveryCallDoesNothing) {
  EngineLibrary engine;
  const QByteArray path = QByteArray::fromStdString(vyrtest::MakeTempDir()) + "/libmorvex.so";
  const QString error = engine.Load(path);
  EXPECT_TRUE(error.contains(QString::fromUtf8(path))) << error.toStdString();
  EXPECT_FALSE(engine.IsLoaded());
  EXPECT_EQ(engine.EngineStart().currentObject, nullptr);
  VirusMarks marks{};
  ToolsScanIo io;
  // 255 is a value only the caller sets, so if it survives the call, the unloaded library wrote
  // nothing into io.
  io.resultStatus = 255;
  engine.ToolsScan(-1, "/etc/hostname", 0, 2343, 0, marks, io);
  EXPECT_EQ(io.resultStatus, 255);
  engine.StopScan();
  engine.Destroy();
  engine.UnLoadEngine();
}

TEST(EngineLibrary, ALibraryWithoutAnEntryPointIsRefusedWithItsName) {
  EngineLibrary engine;
  // The error must name the missing entry point, Destroy, so whoever reads it can tell which
  // library was refused and why.
  const QString error = engine.Load(VYR_PARTIAL_ENGINE);
  EXPECT_TRUE(error.contains(QStringLiteral("Destroy"))) << error.toStdString();
  EXPECT_FALSE(engine.IsLoaded());
}

TEST(EngineLibrary, DrivesTheRealEngineAndStopsAfterUnload) {
  const fs::path folder = vyrtest::MakeProgramFolder();
  const std::string eicar = vyrtest::MakeTempDir() + "/eicar.com";
  fs::copy_file(vyrtest::BuiltProgramFolder() + "/samples/eicar.com", eicar);
  EngineLibrary engine;
  ASSERT_EQ(engine.Load(QByteArray::fromStdString((folder / "libmorvex.so").string())), QString());
  const EngineStartResult start = engine.EngineStart();
  EXPECT_GT(start.virusesKnown, 0);
  EXPECT_GT(start.librariesLoaded, 0);
  ASSERT_NE(start.currentObject, nullptr);

  VirusMarks marks{};
  ToolsScanIo io;
  engine.ToolsScan(-1, QByteArray::fromStdString(eicar), 0, 2343, 0, marks, io);
  EXPECT_EQ(io.resultStatus, ResultStatus::Infected);
  EXPECT_FALSE(io.virusName.isEmpty());
  EXPECT_EQ(io.cureCode, 2);
  EXPECT_EQ(io.virusCount, 1);
  EXPECT_EQ(io.filesTested, 1);

  // The same virus again in the same scan is not a new one.
  ToolsScanIo again;
  // The second result starts from the first call's total, and the same marks are passed again, so
  // a count that stays at 1 rather than reaching 2 shows the repeat was not counted.
  again.virusCount = io.virusCount;
  engine.ToolsScan(-1, QByteArray::fromStdString(eicar), 0, 2343, 0, marks, again);
  EXPECT_EQ(again.virusCount, 1);

  engine.Destroy();
  engine.UnLoadEngine();
  EXPECT_FALSE(engine.IsLoaded());
  ToolsScanIo after;
  // As with 255 above, 77 is a value only the caller sets, so it shows the call after UnLoadEngine
  // wrote nothing.
  after.resultStatus = 77;
  engine.ToolsScan(-1, QByteArray::fromStdString(eicar), 0, 2343, 0, marks, after);
  EXPECT_EQ(after.resultStatus, 77);
}
