#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <optional>

#include "scanner/window/WindowRig.h"
#include "support/TextFit.h"

using namespace scanner;

// Every button and label of the scanner's window and of the dialogs it opens shows its whole
// text in each language, at the designed sizes and at a larger one, in the offscreen font and
// in the larger one of a usual desktop.
class TextFit : public testing::TestWithParam<double> {};

INSTANTIATE_TEST_SUITE_P(Fonts, TextFit, testing::Values(0.0, 11.0));

TEST_P(TextFit, ScannerWindowAndDialogsShowWholeTextsInEveryLanguage) {
  std::optional<vyrtest::ApplicationFontSize> font;
  if (GetParam() > 0) font.emplace(GetParam());
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  auto* about = form.findChild<TAboutBox*>();
  ASSERT_NE(about, nullptr);
  for (const char* language : {"English1", "Russian1", "Ukraine1"}) {
    Find<QAction>(form, language)->trigger();
    about->FormActivate();
    form.InfectionDialog().FormActivate();
    for (const QSize size : {QSize(425, 430), QSize(423, 425), QSize(800, 600)}) {
      SCOPED_TRACE(std::string(language) + " " + std::to_string(size.width()) + "x" +
                   std::to_string(size.height()));
      // The designed sizes are outer sizes, frame included.
      form.resize(size - (form.frameGeometry().size() - form.size()));
      QTest::qWait(20);
      ASSERT_EQ(form.frameGeometry().size(), size);
      EXPECT_THAT(vyrtest::ClippedTexts(form), testing::IsEmpty());
    }
  }
}
