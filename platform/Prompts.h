#pragma once

#include <QList>
#include <QString>

// Every message box goes through this port, so that tests can answer them.
class Prompts {
 public:
  enum class Icon { Information, Warning, Error, Question };
  enum class Button { Ok, Cancel, Yes, No };

  virtual ~Prompts() = default;
  // Shows a modal box and returns the button that closed it.
  virtual Button Ask(Icon icon, const QString& title, const QString& text,
                     const QList<Button>& buttons) = 0;

  void ShowError(const QString& title, const QString& text) {
    Ask(Icon::Error, title, text, {Button::Ok});
  }
  bool AskYesNo(Icon icon, const QString& title, const QString& text) {
    return Ask(icon, title, text, {Button::Yes, Button::No}) == Button::Yes;
  }
};
