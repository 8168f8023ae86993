#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <deque>

#include "platform/Prompts.h"

// Answers message boxes from a script. A box that no test expected fails the test, and so does
// an answer that no box took: the box the test meant to answer never came.
class ScriptedPrompts : public Prompts {
 public:
  ~ScriptedPrompts() override {
    if (!answers_.empty()) ADD_FAILURE() << answers_.size() << " scripted message box answer(s) never used";
  }

  struct Asked {
    Icon icon;
    QString title;
    QString text;
    QList<Button> buttons;
  };

  void SetNextAnswer(Button answer) { answers_.push_back(answer); }

  Button Ask(Icon icon, const QString& title, const QString& text,
             const QList<Button>& buttons) override {
    asked.append({icon, title, text, buttons});
    if (answers_.empty()) {
      ADD_FAILURE() << "unexpected message box: " << text.toStdString();
      return buttons.isEmpty() ? Button::Ok : buttons.last();
    }
    const Button b = answers_.front();
    answers_.pop_front();
    return b;
  }

  bool AllAnswersUsed() const { return answers_.empty(); }

  QList<Asked> asked;

 private:
  std::deque<Button> answers_;
};
