/*
 * Tests a language menu over three checkable actions. Triggering an entry reports its language to
 * the OnChoice callback, Check marks one entry or none, and IsNewChoice tells a re-chosen checked
 * entry from a new one.
 */
#include "common/window/LanguageMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QObject>
#include <vector>

namespace {

// The actions are made checkable here so that Check and trigger can change their marks; Marks
// reads them in English, Russian, Ukrainian order.
struct Entries {
  Entries() {
    for (QAction* entry : {&english, &russian, &ukrainian}) entry->setCheckable(true);
  }
  std::vector<bool> Marks() const {
    return {english.isChecked(), russian.isChecked(), ukrainian.isChecked()};
  }
  // Declared before menu, so the actions are constructed before the menu that takes their
  // addresses.
  QAction english, russian, ukrainian;
  windowkit::LanguageMenu menu{&english, &russian, &ukrainian};
};

}  // namespace

TEST(LanguageMenu, EachEntryChoosesItsLanguageAndOneMarkStands) {
  Entries e;
  QObject context;
  std::vector<LanguageId> chosen;
  e.menu.OnChoice(&context, [&chosen](LanguageId id) { chosen.push_back(id); });
  e.ukrainian.trigger();
  e.russian.trigger();
  e.english.trigger();
  EXPECT_EQ(chosen, (std::vector<LanguageId>{Languages::Ukrainian, Languages::Russian,
                                              Languages::English}));

  e.menu.Check(Languages::Russian);
  EXPECT_EQ(e.Marks(), (std::vector<bool>{false, true, false}));
  // A language the menu does not know leaves no entry checked.
  e.menu.Check(7);
  EXPECT_EQ(e.Marks(), (std::vector<bool>{false, false, false}));
}

TEST(LanguageMenu, TheCheckedEntryChosenAgainIsNoNewChoiceAndKeepsItsMark) {
  Entries e;
  e.menu.Check(Languages::Russian);
  e.russian.trigger();  // the entry turns its own mark off before its handler runs
  EXPECT_FALSE(e.menu.IsNewChoice(Languages::Russian));
  EXPECT_EQ(e.Marks(), (std::vector<bool>{false, true, false}));

  e.ukrainian.trigger();
  EXPECT_TRUE(e.menu.IsNewChoice(Languages::Ukrainian));
}
