/*
 * Checks that an exception thrown from a slot wrapped by Guarded is caught and shown as an error
 * prompt, with its message and the application's title, and that later clicks run normally.
 * ScriptedPrompts takes the place of the real dialogs, so the test can read what was asked and
 * script the answer.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "platform/HandlerGuard.h"
#include "platform/VyrApplication.h"
#include "support/ScriptedPrompts.h"

TEST(GeneralErrorHandler, ShowsTheMessageOfAnUncaughtErrorAndGoesOn) {
  ScriptedPrompts prompts;
  VyrApplication::Instance()->SetErrorPrompts(&prompts);
  VyrApplication::Instance()->SetTitle(QStringLiteral("Scheduler for VYR"));
  int clicks = 0;
  QPushButton button;
  QObject::connect(&button, &QPushButton::clicked, Guarded([&clicks] {
                     ++clicks;
                     if (clicks == 1) throw std::runtime_error("the disk is on fire");
                   }));
  button.show();

  // The answer is scripted before the click, so the prompt that the throw raises can be answered.
  prompts.SetNextAnswer(Prompts::Button::Ok);
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_EQ(prompts.asked.size(), 1);
  EXPECT_EQ(prompts.asked[0].text, QStringLiteral("the disk is on fire"));
  EXPECT_EQ(prompts.asked[0].icon, Prompts::Icon::Error);
  // The box carries the application title.
  EXPECT_EQ(prompts.asked[0].title, QStringLiteral("Scheduler for VYR"));

  // The program goes on: the next click is handled normally and shows nothing.
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(prompts.asked.size(), 1);
  // The prompts object lives on this test's stack, so the application must stop pointing at it
  // before the test returns.
  VyrApplication::Instance()->SetErrorPrompts(nullptr);
}
