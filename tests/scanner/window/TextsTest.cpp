/*
 * Checks the scanner window's texts in each language against the layout as designed. LaidOutWindow
 * builds the window from its Ui description plus the process grid's two menu actions; AllCaptions
 * gathers every shown text into a map keyed by widget name and role, and the tests compare such
 * maps before and after ApplyTexts switches the language. The remaining tests read TextTable rows
 * directly for gaps, Cyrillic, aligned colons and the version in the titles, and check the help
 * page opened for each language.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ProgramFolder.h"
#include "scanner/window/TextTable.h"
#include "scanner/window/WindowTexts.h"
#include "support/TestFolders.h"
#include "ui_TMainForm.h"

using namespace scanner;

namespace {

// The main window's layout, with the process grid's menu added as the window adds it.
struct LaidOutWindow {
  QMainWindow window;
  Ui::TMainForm ui;
  TextTable table;

  LaidOutWindow() {
    ui.setupUi(&window);
    // The menu is parented to the window so findChildren reaches its actions; both are also added
    // to StringGrid2 as the window adds them.
    auto* menu = new QMenu(&window);
    // The English texts given here become part of the designed captions, keyed by the object names
    // set next.
    QAction* terminate = menu->addAction(QStringLiteral("Terminate process"));
    terminate->setObjectName(QStringLiteral("Terminateprocess1"));
    QAction* refresh = menu->addAction(QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("Refresh1"));
    ui.StringGrid2->addAction(terminate);
    ui.StringGrid2->addAction(refresh);
  }
  // A new WindowTexts over the same ui and table is made for each call, so tests keep none between
  // steps.
  WindowTexts Texts() { return WindowTexts(ui, table); }
};

using Captions = std::map<QString, QString>;

// Every text the window shows, keyed by where it sits.
Captions AllCaptions(QMainWindow& window) {
  Captions c;
  c[QStringLiteral("window")] = window.windowTitle();
  for (QWidget* w : window.findChildren<QWidget*>()) {
    const QString name = w->objectName();
    // The ".hint" suffix keeps a tooltip apart from the same widget's caption.
    if (!w->toolTip().isEmpty()) c[name + ".hint"] = w->toolTip();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) c[name] = b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) c[name] = g->title();
    if (auto* l = qobject_cast<QLabel*>(w)) c[name] = l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) c[name] = e->text();
    if (auto* m = qobject_cast<QMenu*>(w)) c[name] = m->title();
    // Tabs are keyed as name.tab0, name.tab1 and so on, one key per tab.
    if (auto* t = qobject_cast<QTabWidget*>(w))
      for (int i = 0; i < t->count(); ++i) c[name + ".tab" + QString::number(i)] = t->tabText(i);
    if (auto* g = qobject_cast<QTableWidget*>(w))
      for (int i = 0; i < g->columnCount(); ++i)
        c[name + ".header" + QString::number(i)] =
            g->horizontalHeaderItem(i) ? g->horizontalHeaderItem(i)->text() : QString();
  }
  // Actions without an object name are left out, since they have no key.
  for (QAction* a : window.findChildren<QAction*>())
    if (!a->objectName().isEmpty()) c[a->objectName()] = a->text();
  return c;
}

// Walks the expected map only: keys absent from actual are reported as <missing>, extra keys in
// actual are ignored; e.g. a Label1 caption of "Scan" shown as "Skan" gives the line Label1:
// "Scan" became "Skan".
std::vector<std::string> Differences(const Captions& expected, const Captions& actual) {
  std::vector<std::string> out;
  for (const auto& [where, text] : expected) {
    const auto found = actual.find(where);
    const QString got = found == actual.end() ? QStringLiteral("<missing>") : found->second;
    if (got != text) out.push_back((where + ": \"" + text + "\" became \"" + got + "\"").toStdString());
  }
  return out;
}

// The places whose English text is still shown in `actual`; texts without letters (counters,
// the port) say nothing about the language.
std::set<std::string> StillEnglish(const Captions& english, const Captions& actual) {
  std::set<std::string> out;
  for (const auto& [where, text] : english) {
    const bool hasLetters = std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.isLetter(); });
    // at() throws if actual lacks a key of english, so both maps must come from the same layout.
    if (hasLetters && actual.at(where) == text) out.insert(where.toStdString());
  }
  return out;
}

bool HasCyrillic(const QString& text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar ch) { return ch.script() == QChar::Script_Cyrillic; });
}

}  // namespace

TEST(WindowTexts, EachLanguageReachesEveryCaptionAndEnglishRestoresThemExactly) {
  LaidOutWindow w;
  // Taken before any ApplyTexts, so it holds the captions exactly as laid out.
  const Captions designed = AllCaptions(w.window);
  // What stays as laid out in every language.
  const std::set<std::string> fixed = {"window", "CheckBox11", "Label22", "Label23", "Edit1"};

  // For each language, only the fixed places may keep English; switching back to English must then
  // restore every designed caption.
  for (LanguageId language : {Languages::Russian, Languages::Ukrainian}) {
    SCOPED_TRACE(int(language));
    w.Texts().ApplyTexts(language);
    const Captions shown = AllCaptions(w.window);
    // Set equality fails both ways: a translated fixed place, or any other place left in English.
    EXPECT_EQ(StillEnglish(designed, shown), fixed);
    EXPECT_EQ(shown.at("window"), QStringLiteral("VYR v1.30a for Win32"));

    w.Texts().ApplyTexts(Languages::English);
    EXPECT_THAT(Differences(designed, AllCaptions(w.window)), testing::IsEmpty());
  }

  // A language the table has no rows for leaves the captions alone rather than blanking them.
  for (LanguageId unknown : {LanguageId(0), LanguageId(4)}) {
    // Ids 0 and 4 have no rows in the table, which yields empty texts for them.
    w.Texts().ApplyTexts(unknown);
    EXPECT_THAT(Differences(designed, AllCaptions(w.window)), testing::IsEmpty());
  }
}

TEST(WindowTexts, RadioItemsChangeTheirTextsAndKeepTheChosenItem) {
  LaidOutWindow w;
  // The chosen radio items are set before switching, and their checked state must survive the text
  // changes both ways.
  w.ui.RadioGroup1Item1->setChecked(true);
  w.ui.RadioGroup2Item2->setChecked(true);

  w.Texts().ApplyTexts(Languages::Ukrainian);
  EXPECT_EQ(w.ui.RadioGroup2Item4->text(), QStringLiteral("Лікувати всі і видаляти невиліковні"));
  EXPECT_EQ(w.ui.RadioGroup2->title(), QStringLiteral("Дія"));
  EXPECT_TRUE(w.ui.RadioGroup1Item1->isChecked());
  EXPECT_TRUE(w.ui.RadioGroup2Item2->isChecked());
  EXPECT_FALSE(w.ui.RadioGroup2Item4->isChecked());

  w.Texts().ApplyTexts(Languages::English);
  EXPECT_EQ(w.ui.RadioGroup2Item4->text(), QStringLiteral("Disinfect all and delete uncurable"));
  EXPECT_TRUE(w.ui.RadioGroup2Item2->isChecked());
}

TEST(WindowTexts, ProcessGridHeaderPerLanguage) {
  const struct {
    LanguageId language;
    QStringList header;
  } cases[] = {
      {Languages::Russian, {"Файлы", "Нити", "Приоритет", "Тип"}},
      {Languages::English, {"Files", "Count Threads", "Priority", "Type"}},
  };
  LaidOutWindow w;
  for (const auto& c : cases) {
    w.Texts().ApplyTexts(c.language);
    QStringList header;
    // All four header items must exist, since their text is read without a null check.
    for (int column = 0; column < 4; ++column)
      header << w.ui.StringGrid2->horizontalHeaderItem(column)->text();
    EXPECT_EQ(header, c.header);
  }
}

TEST(WindowTexts, LanguageItemCheckAndHelpPageOfEachLanguage) {
  const struct {
    LanguageId language;
    const char* page;
    const char* htmlLang;
  } cases[] = {
      {Languages::English, "vyr32e.html", "en"},
      {Languages::Russian, "vyr32r.html", "ru"},
      {Languages::Ukrainian, "vyr32u.html", "uk"},
  };
  LaidOutWindow w;
  const QByteArray built = QByteArray::fromStdString(vyrtest::BuiltProgramFolder());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    // All three items are checked first, so the test sees CheckLanguageItem uncheck the other two.
    for (QAction* item : {w.ui.English1, w.ui.Russian1, w.ui.Ukraine1}) item->setChecked(true);
    w.Texts().CheckLanguageItem(c.language);
    EXPECT_EQ(w.ui.English1->isChecked(), c.language == Languages::English);
    EXPECT_EQ(w.ui.Russian1->isChecked(), c.language == Languages::Russian);
    EXPECT_EQ(w.ui.Ukraine1->isChecked(), c.language == Languages::Ukrainian);

    // The help path is the folder plus /Help/ plus the page, e.g. /opt/vyr/Help/vyr32e.html for
    // English.
    EXPECT_EQ(WindowTexts::HelpFile(ProgramFolder(QByteArray("/opt/vyr")), c.language),
              QByteArray("/opt/vyr/Help/") + c.page);

    // The build lays the page out where the Help menu looks for it: UTF-8 HTML in its language,
    // self-contained.
    QFile page(QString::fromUtf8(WindowTexts::HelpFile(ProgramFolder(built), c.language)));
    // Asserted so that readAll never runs on a file that failed to open.
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    const QByteArray bytes = page.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder keeps its error state, so hasError after the call reports any invalid UTF-8 in
    // the page.
    const QString text = utf8(bytes);
    EXPECT_FALSE(utf8.hasError());
    EXPECT_TRUE(text.contains(QStringLiteral("<html lang=\"%1\">").arg(QLatin1String(c.htmlLang))));
    EXPECT_FALSE(text.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    EXPECT_FALSE(text.contains(QStringLiteral("src=\"http"), Qt::CaseInsensitive));
    // section('/', 0, -2) drops the file name, giving the Help folder, where help.css must sit
    // beside the page.
    EXPECT_TRUE(QFile::exists(page.fileName().section('/', 0, -2) + "/help.css"));
  }
}

TEST(ScannerTexts, RowsFilledInEveryLanguageExceptTheGaps) {
  const TextTable table;
  const std::set<int> gaps = {76, 94, 98};
  for (LanguageId language : {Languages::English, Languages::Russian, Languages::Ukrainian}) {
    for (int row = 0; row < TextTable::kRows; ++row) {
      const QString text = table.Text(row, language);
      // A row is filled only when it is at most 100 and not a gap: row 76 is empty in every
      // language, row 77 filled, rows from 101 up to kRows empty.
      const bool filled = row <= 100 && !gaps.count(row);
      EXPECT_EQ(!text.isEmpty(), filled) << "language " << int(language) << " row " << row;
      // A Cyrillic row left in English would show untranslated.
      if (filled && language != Languages::English) {
        EXPECT_TRUE(HasCyrillic(text)) << "language " << int(language) << " row " << row;
      }
    }
    // Outside the table there is nothing, not another row.
    EXPECT_TRUE(table.Text(-1, language).isEmpty());
    // kRows is one past the last row, so like -1 it must give an empty text.
    EXPECT_TRUE(table.Text(TextTable::kRows, language).isEmpty());
  }
  // Language ids 0 and 4 lie outside the table's languages and give empty texts.
  EXPECT_TRUE(table.Text(1, 0).isEmpty());
  EXPECT_TRUE(table.Text(1, 4).isEmpty());
}

TEST(ScannerTexts, SummaryLabelsLineUpTheirColonsWithinEachLanguage) {
  const TextTable table;
  for (LanguageId language : {Languages::English, Languages::Russian, Languages::Ukrainian}) {
    // Row 88 sets the column: if its first colon is at index 12, each of rows 89 to 92 must have
    // its first colon at 12 too.
    const int column = int(table.Text(88, language).indexOf(':'));
    for (int row = 88; row <= 92; ++row) {
      const QString label = table.Text(row, language);
      EXPECT_EQ(label.indexOf(':'), column) << "language " << int(language) << " row " << row;
      EXPECT_TRUE(label.endsWith(QStringLiteral(": "))) << "language " << int(language) << " row " << row;
    }
  }
}

TEST(ScannerTexts, TitleAndReportTitleCarryTheVersion) {
  const TextTable table;
  // Rows 0 and 72 are the window and report titles, both carrying the version.
  EXPECT_EQ(table.Text(0, Languages::English), QStringLiteral("VYR v1.30a for Win32"));
  EXPECT_EQ(table.Text(72, Languages::English),
            QStringLiteral(" \"VYR v1.30a for Win32\" Report file"));
  EXPECT_EQ(table.Text(0, Languages::Russian), QStringLiteral("ВЫР v1.30a для Win32"));
  EXPECT_EQ(table.Text(0, Languages::Ukrainian), QStringLiteral("ВЫР v1.30a для Win32"));
  EXPECT_EQ(table.Text(72, Languages::Russian), QStringLiteral("Файл отчёта \"ВЫР v1.30a для Win32\""));
  EXPECT_EQ(table.Text(72, Languages::Ukrainian), QStringLiteral("Файл звіту \"ВЫР v1.30a для Win32\""));
}
