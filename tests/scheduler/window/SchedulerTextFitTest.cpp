#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/TextFit.h"
#include "tests/scheduler/window/SchedulerWindowRig.h"

// Every button and label of the scheduler's window, its task editor and its About box shows
// its whole text in each language.
TEST(SchedulerTextFit, WindowEditorAndAboutBoxShowWholeTextsInEveryLanguage) {
  SchedulerWindowRig rig;
  rig.WriteTasks(ThreeTasks());
  rig.Start();
  rig.Action("Edittask1")->trigger();
  for (const char* language : {"English1", "Russian1", "Ukraine1"}) {
    SCOPED_TRACE(language);
    rig.Action(language)->trigger();
    EXPECT_THAT(vyrtest::ClippedTexts(rig.form()), testing::IsEmpty());
  }
}
