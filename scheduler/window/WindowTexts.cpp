/*
 * Writes a language's texts from the TextTable onto the scheduler window's widgets: menu actions,
 * tab titles, labels, combo-box lists, grid headers and tool-button hints. Most captions come from
 * a numbered row. The popup and tray entries copy the text already set on the action they mirror,
 * so they must be set after the entries they copy. The FitFont pass runs last, once every caption
 * on the page control holds its final text.
 */
#include "scheduler/window/WindowTexts.h"

#include <QComboBox>

#include "platform/FitFont.h"
#include "scheduler/window/TextTable.h"
#include "ui_TMainForm.h"

namespace sched {

namespace {
// Clearing and refilling drops the old selection; index 0 is set so that each list shows its first
// entry after a language change.
void Refill(QComboBox* list, const QStringList& entries) {
  list->clear();
  list->addItems(entries);
  list->setCurrentIndex(0);
}
}  // namespace

WindowTexts::WindowTexts(Ui::TMainForm& ui, const TextTable& texts)
    : ui_(ui), texts_(texts), languages_(ui.English1, ui.Russian1, ui.Ukraine1) {}

void WindowTexts::ApplyTexts(LanguageId language) const {
  auto t = [this, language](int row) { return texts_.Text(row, language); };
  Ui::TMainForm& ui = ui_;

  // An entry's position is its row: entry i takes row i. So File1 reads row 0 "File" and theWeb1
  // reads row 14 "VYR on Internet". Inserting or moving an entry shifts the caption of every entry
  // after it.
  const QList<QAction*> mainEntries = {
      ui.File1->menuAction(), ui.Saveasdefult1, ui.Exit1, ui.Task1->menuAction(), ui.Newtask1,
      ui.Deletetask1, ui.Runtask1, ui.Stoptask1, ui.Setup1->menuAction(), ui.RunScheduler1,
      ui.StopScheduler1, ui.StartingwithWindows1, ui.Help1->menuAction(), ui.howtouse1, ui.theWeb1};
  for (int i = 0; i < mainEntries.size(); ++i) mainEntries[i]->setText(t(i));

  ui.PageControl1->setTabText(ui.PageControl1->indexOf(ui.Main), t(16));
  ApplyGridHeaders(language);
  // Headers 0..6 come from the contiguous rows 17..23, but the last column's header is row 85, so
  // it is set on its own.
  ui.StringGrid1->setHorizontalHeaderItem(7, new QTableWidgetItem(t(85)));
  ui.PageControl1->setTabText(ui.PageControl1->indexOf(ui.Option), t(24));

  ui.Rx_Name->setText(t(25));
  ui.Rx_Path->setText(t(80));
  ui.RxTime->setText(t(40));
  ui.Rx_Date_of_start->setText(t(41));
  ui.Rx_TestAt->setText(t(76));
  ui.rx_file->setText(t(26));
  ui.Rx_Action->setText(t(30));
  ui.Rx_Addition->setText(t(34));
  ui.Archives->setText(t(36));
  ui.Rx_Run_As->setText(t(42));
  ui.Rx_day->setText(t(50));
  ui.rx_DataToTest->setText(t(62));
  // The list order is Daily (row 38), Monthly (row 58), Weekly (row 46), not the order of the
  // rows.
  Refill(ui.TestAt, {t(38), t(58), t(46)});
  ui.Allday->setText(t(43));
  ui.jobday->setText(t(44));
  ui.everynday->setText(t(45));
  Refill(ui.File_test, {t(27), t(28), t(29)});
  Refill(ui.Action, {t(31), t(32), t(33), t(88)});
  Refill(ui.DayToTest, {t(51), t(52), t(53), t(54), t(55), t(56), t(57)});

  ui.Language1->menuAction()->setText(t(63));
  ui.English1->setText(t(64));
  ui.Russian1->setText(t(65));
  ui.Ukraine1->setText(t(66));
  ui.About3->setText(t(67));
  ui.About1->setText(t(15));
  // These entries copy texts set above. Newtask3 copies Newtask2, so the line setting Newtask2
  // must come first.
  ui.Newtask2->setText(ui.Newtask1->text());
  ui.Deletetask2->setText(ui.Deletetask1->text());
  ui.Exit2->setText(ui.Exit1->text());
  ui.Enabled1->setText(t(68));
  ui.Newtask3->setText(ui.Newtask2->text());
  ui.Deletetask3->setText(ui.Deletetask1->text());
  ui.Startcurrenttask1->setText(ui.Runtask1->text());
  ui.Stopcurrenttask1->setText(ui.Stoptask1->text());
  ui.Help2->setText(ui.Help1->menuAction()->text());
  ui.About2->setText(ui.About1->text());
  ui.Edittask1->setText(t(69));

  // Hints pair with buttons by position: SpeedButton1 row 6 "Run task", 2 row 7 "Stop task", 3 row
  // 24 "Options", 4 row 4 "New task", 5 row 5 "Delete task", 6 row 12 "Help".
  const int hints[] = {6, 7, 24, 4, 5, 12};
  QToolButton* buttons[] = {ui.SpeedButton1, ui.SpeedButton2, ui.SpeedButton3,
                            ui.SpeedButton4, ui.SpeedButton5, ui.SpeedButton6};
  for (int i = 0; i < 6; ++i) buttons[i]->setToolTip(t(hints[i]));

  ui.PageControl1->setTabText(ui.PageControl1->indexOf(ui.Report), t(82));
  ui.SpeedButton7->setText(t(83));
  ui.SpeedButton8->setText(t(84));
  ui.Sound1->setText(t(86));
  FitFont::FitCaptions(*ui.PageControl1);
}

void WindowTexts::ApplyGridHeaders(LanguageId language) const {
  // Column c gets row 17 + c, from 0 "Status" to 6, row 23 "Options". Each call creates new header
  // items, and the table widget takes ownership of them.
  for (int column = 0; column <= 6; ++column)
    ui_.StringGrid1->setHorizontalHeaderItem(column,
                                             new QTableWidgetItem(texts_.Text(17 + column, language)));
}

}  // namespace sched
