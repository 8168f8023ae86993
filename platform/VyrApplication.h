#pragma once

#include <QApplication>

class Prompts;

// The application object of both programs and the general error handler: an error that a
// handler does not catch is shown in a box and the program returns to its event loop. Handlers
// are wrapped with Guarded (HandlerGuard.h); notify is the last resort for anything else.
class VyrApplication : public QApplication {
  Q_OBJECT
 public:
  VyrApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Where the error box goes; without one, a plain message box is used.
  void SetErrorPrompts(Prompts* prompts) { prompts_ = prompts; }

  static VyrApplication* Instance();
  void ShowUnexpectedError(const QString& message);

  // The application title: the caption of the error box. Kept here rather than as Qt's
  // application display name, which Qt would append to every window title.
  void SetTitle(const QString& title) { title_ = title; }
  const QString& Title() const { return title_; }

 private:
  Prompts* prompts_ = nullptr;
  QString title_;
  bool showing_ = false;
};
