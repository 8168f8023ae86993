/*
 * Puts one language's rows from the TextTable onto the main window's controls by fixed row
 * numbers, then refits the Options and Reports groups through GroupFit. It also chooses the help
 * page path for a language. Each control is bound to a hard-coded row, so inserting a row into the
 * text table shifts every caption after it.
 */
#include "scanner/window/WindowTexts.h"

#include <QAction>
#include <QTableWidget>

#include "common/window/HelpPages.h"
#include "platform/ProgramFolder.h"
#include "scanner/window/TextTable.h"
#include "ui_TMainForm.h"

namespace scanner {

namespace {

// A header item may not exist yet in a grid built without one, so a new item is created rather
// than dereferencing null.
void SetHeader(QTableWidget* grid, int column, const QString& text) {
  if (QTableWidgetItem* item = grid->horizontalHeaderItem(column))
    item->setText(text);
  else
    grid->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
}

// The process grid's menu is built by the window, not by the layout; its actions are
// reachable through the grid.
QAction* GridAction(QWidget* grid, const char* name) {
  // The menu actions are found by object name. When the menu has not been built yet, null comes
  // back and the caller skips that caption instead of failing.
  for (QAction* action : grid->actions())
    if (action->objectName() == QLatin1String(name)) return action;
  return nullptr;
}

}  // namespace

WindowTexts::WindowTexts(Ui::TMainForm& ui, const TextTable& texts)
    : ui_(ui), texts_(texts), fit_(ui), languages_(ui.English1, ui.Russian1, ui.Ukraine1) {}

void WindowTexts::ApplyTexts(LanguageId language) const {
  // An out-of-range language returns before any control is touched, so a bad setting cannot blank
  // half of the captions.
  if (language < Languages::English || language > Languages::Ukrainian) return;
  const auto t = [this, language](int row) { return texts_.Text(row, language); };
  Ui::TMainForm& ui = ui_;

  ui.File1->setTitle(t(1));
  ui.Test1->setTitle(t(2));
  ui.Language1->setTitle(t(3));
  ui.Help1->setTitle(t(4));
  ui.Saveoptionsasdefault1->setText(t(5));
  ui.Loadoptions1->setText(t(6));
  ui.Saveoptionsas1->setText(t(7));
  ui.Exit1->setText(t(8));
  ui.Starttest1->setText(t(9));
  ui.Stop1->setText(t(10));
  ui.Addfolder1->setText(t(11));
  ui.Deletefolder1->setText(t(12));
  ui.English1->setText(t(13));
  ui.Russian1->setText(t(14));
  ui.Ukraine1->setText(t(15));
  ui.Contents1->setText(t(16));
  ui.theWeb1->setText(t(17));
  ui.About2->setText(t(18));

  ui.BitBtn1->setToolTip(t(9));
  ui.BitBtn2->setToolTip(t(10));
  ui.BitBtn3->setToolTip(t(11));
  ui.BitBtn4->setToolTip(t(19));

  // Tabs 0 to 3 take rows 20 to 23 in order; for example, tab 2 gets row 22, "Reports".
  for (int tab = 0; tab < 4; ++tab) ui.PageControl1->setTabText(tab, t(20 + tab));

  ui.GroupBox1->setTitle(t(24));
  ui.CheckBox1->setText(t(25));
  ui.CheckBox2->setText(t(26));
  ui.CheckBox3->setText(t(27));
  ui.CheckBox4->setText(t(28));

  // setText leaves the checked item of a radio group as it is.
  ui.RadioGroup1->setTitle(t(29));
  ui.RadioGroup1Item0->setText(t(30));
  ui.RadioGroup1Item1->setText(t(31));
  ui.RadioGroup1Item2->setText(t(32));
  ui.RadioGroup1Item3->setText(t(33));
  ui.RadioGroup2->setTitle(t(34));
  ui.RadioGroup2Item0->setText(t(35));
  ui.RadioGroup2Item1->setText(t(36));
  ui.RadioGroup2Item2->setText(t(37));
  ui.RadioGroup2Item3->setText(t(38));
  ui.RadioGroup2Item4->setText(t(39));

  ui.GroupBox2->setTitle(t(40));
  ui.CheckBox5->setText(t(41));
  ui.CheckBox6->setText(t(42));
  ui.CheckBox7->setText(t(43));
  ui.CheckBox8->setText(t(44));
  ui.CheckBox9->setText(t(45));

  ui.CheckBox10->setText(t(46));
  ui.CheckBox14->setText(t(47));
  ui.CheckBox12->setText(t(48));
  ui.CheckBox13->setText(t(49));

  ui.GroupBox4->setTitle(t(50));
  ui.Label1->setText(t(51));
  ui.Label2->setText(t(52));
  ui.Label3->setText(t(53));
  ui.Label4->setText(t(54));
  ui.Label5->setText(t(55));
  ui.GroupBox5->setTitle(t(56));
  ui.Label6->setText(t(57));
  ui.Label7->setText(t(58));
  ui.Label8->setText(t(59));
  ui.Label9->setText(t(60));
  ui.Label10->setText(t(61));

  ui.PageControl2->setTabText(0, t(62));
  ui.PageControl2->setTabText(1, t(63));
  ui.GroupBox3->setTitle(t(64));
  // The process grid's columns 0 to 3 take rows 65 to 68. The findings grid's columns 0 to 2 take
  // rows 69 to 71.
  for (int column = 0; column < 4; ++column) SetHeader(ui.StringGrid2, column, t(65 + column));
  for (int column = 0; column < 3; ++column) SetHeader(ui.StringGrid1, column, t(69 + column));
  if (QAction* terminate = GridAction(ui.StringGrid2, "Terminateprocess1")) terminate->setText(t(95));
  if (QAction* refresh = GridAction(ui.StringGrid2, "Refresh1")) refresh->setText(t(96));
  ui.BitBtn5->setText(t(97));
  // Fitting runs last because the new texts change the widths the groups need.
  fit_.Fit();
}

QByteArray WindowTexts::HelpFile(const ProgramFolder& folder, LanguageId language) {
  // The three paths are relative to the program folder, one per language, in English, Russian,
  // Ukrainian order.
  return windowkit::HelpPages{"Help/vyr32e.html", "Help/vyr32r.html", "Help/vyr32u.html"}.File(
      folder, language);
}

}  // namespace scanner
