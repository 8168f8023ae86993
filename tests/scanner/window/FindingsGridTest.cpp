#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>

#include "scanner/window/FindingsGrid.h"
#include "scanner/window/WindowRig.h"

using namespace scanner;

namespace {
void FillRows(QTableWidget* grid, int rows) {
  grid->setRowCount(rows + 1);  // the empty row below the last line
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 3; ++c)
      grid->setItem(r, c, new QTableWidgetItem(QStringLiteral("/home/u/file%1").arg(r)));
}

// The width a header section needs to show its whole text.
int HeaderTextWidth(QHeaderView* header, int column) {
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  return header->fontMetrics().horizontalAdvance(
             header->model()->headerData(column, Qt::Horizontal).toString()) +
         2 * margin;
}

// A findings grid over a real deletion, with a folder of the test's own for its files.
struct GridRig {
  GridRig() { table.setRowCount(1); }

  WindowRig rig;
  const QByteArray folder = QByteArray::fromStdString(vyrtest::MakeTempDir());
  IniRegistry registry{folder};
  ScanState state;
  const UserFormats formats;
  SystemClock clock;
  Deletion deletion{rig.processes, registry, state, formats, clock};
  QWidget window;
  QTableWidget table{0, 3, &window};
  FindingsGrid grid{&table, &window, deletion, rig.dialogs, {[] {}, [] {}, [] {}, [](int) {}}};
};
}  // namespace

TEST(FindingsGrid, NoHorizontalBarAndTheLastHeaderFitsWithAndWithoutAVerticalBar) {
  struct Case {
    QSize window;
    int rows;
  };
  const Case cases[] = {{{425, 430}, 0}, {{425, 430}, 40}, {{423, 425}, 40},
                        {{800, 600}, 0}, {{800, 600}, 60}, {{645, 480}, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window.width() << "x" << c.window.height() << ", "
                                    << c.rows << " rows");
    WindowRig rig;
    ScannerProgram program(rig.Services({}, false));
    TMainForm& form = program.Form();
    Start(form);
    Find<QTabWidget>(form, "PageControl1")->setCurrentIndex(2);
    // The window is placed again once it has its frame; the sizes below are outer ones.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry() != form.geometry(); }));
    form.resize(c.window - (form.frameGeometry().size() - form.size()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry().size() == c.window; }))
        << form.frameGeometry().width() << "x" << form.frameGeometry().height();
    auto* grid = Find<QTableWidget>(form, "StringGrid1");
    FillRows(grid, c.rows);
    // The view lays its scroll bars out after the rows change.
    const bool needsBar = c.rows > 20;
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->verticalScrollBar()->isVisible() == needsBar; }));
    QTest::qWait(20);
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    const int sum = grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2);
    EXPECT_LE(sum, grid->viewport()->width());
    QHeaderView* header = grid->horizontalHeader();
    EXPECT_GE(header->sectionSize(2), HeaderTextWidth(header, 2));
    // The first two columns keep the designed 6 : 3.
    const int u = (c.window.width() - 20) / 10;
    EXPECT_EQ(grid->columnWidth(1), 3 * u);
    EXPECT_LE(grid->columnWidth(0), 6 * u);
    EXPECT_GE(grid->columnWidth(0), 6 * u - 40);
  }
}

TEST(FindingsGrid, OnlyALineNamingAFileThatWasLeftMayBeDeleted) {
  GridRig g;
  const QByteArray& folder = g.folder;
  FindingsGrid& grid = g.grid;
  QTableWidget& table = g.table;
  const QByteArray left = folder + "/left.exe";
  const QByteArray cured = folder + "/cured.exe";
  vyrtest::WriteFile(left.toStdString(), "x");
  vyrtest::WriteFile(cured.toStdString(), "x");
  grid.AppendFinding(left, QStringLiteral("infected: Demo.Tail"), QString(), {});
  grid.AppendFinding(cured, QStringLiteral("infected: Demo.Tail"), QStringLiteral("Cured"), {});
  grid.AppendFinding(QByteArray(), QStringLiteral("Drive not ready"), QString(), {});

  // Row 0 is the header, rows 1..3 the lines, row 4 the empty line below them.
  const bool mayDelete[] = {false, true, false, false, false, false};
  for (int row = 0; row < 6; ++row) EXPECT_EQ(grid.MayDeleteRow(row), mayDelete[row]) << row;

  grid.SelectRow(2);
  grid.DeleteSelected();
  EXPECT_TRUE(std::filesystem::exists(cured.toStdString()));
  grid.SelectRow(1);
  grid.DeleteSelected();
  EXPECT_FALSE(std::filesystem::exists(left.toStdString()));
  EXPECT_EQ(table.item(0, 2)->text(), QStringLiteral("Deleted"));
  EXPECT_FALSE(grid.MayDeleteRow(1));
}

// A name may hold line breaks and controls: the cell shows them escaped, one line, while the
// row keeps the name's own bytes, which Delete acts on.
TEST(FindingsGrid, ACellShowsANameEscapedAndTheRowKeepsItsBytes) {
  GridRig g;
  const QByteArray& folder = g.folder;
  FindingsGrid& grid = g.grid;
  QTableWidget& table = g.table;
  const QByteArray name = folder + "/a.com\tx\nFAKE.exe\xE2\x80\xA8\x1B[2J\xFF\\b.com";
  vyrtest::WriteFile(name.toStdString(), "x");
  grid.AppendFinding(name, QString::fromUtf8("infected: Evil\r\nName\xC2\x85"), QString(), {});

  EXPECT_EQ(table.item(0, 0)->text(),
            QString::fromUtf8(folder + "/a.com\\tx\\nFAKE.exe\\xE2\\x80\\xA8\\x1B[2J\\xFF\\\\b.com"));
  EXPECT_EQ(table.item(0, 1)->text(), QStringLiteral("infected: Evil\\r\\nName\\xC2\\x85"));
  EXPECT_EQ(table.item(0, 0)->data(Qt::UserRole).toByteArray(), name);
  grid.SelectRow(1);
  grid.DeleteSelected();
  EXPECT_FALSE(std::filesystem::exists(name.toStdString()));
  EXPECT_EQ(table.item(0, 2)->text(), QStringLiteral("Deleted"));
}
