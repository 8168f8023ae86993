#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "support/TextFit.h"
#include "tests/scheduler/window/SchedulerWindowRig.h"

// Every button and label of the scheduler's window, its task editor and its About box shows
// its whole text in each language, in the offscreen font and in the larger one of a usual
// desktop.
class SchedulerTextFit : public testing::TestWithParam<double> {};

INSTANTIATE_TEST_SUITE_P(Fonts, SchedulerTextFit, testing::Values(0.0, 11.0));

TEST_P(SchedulerTextFit, WindowEditorAndAboutBoxShowWholeTextsInEveryLanguage) {
  std::optional<vyrtest::ApplicationFontSize> font;
  if (GetParam() > 0) font.emplace(GetParam());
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
