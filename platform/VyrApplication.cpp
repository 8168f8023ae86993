#include "platform/VyrApplication.h"

#include <QMessageBox>
#include <exception>

#include "platform/HandlerGuard.h"
#include "platform/LeakCheck.h"
#include "platform/Prompts.h"

VyrApplication::VyrApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Under the address sanitizer the leak check runs here, while Qt's global thread pool still
// exists. QApplication's destructor joins the pool's threads (the raster engine paints large
// areas on them), and a joined thread frees its thread data only in its own last steps, after the
// join has returned; a check made at exit could meet that memory held by nothing but a thread on
// its way out and report it. Everything the program made and lost is lost by now as well.
VyrApplication::~VyrApplication() { CheckLeaksNow(); }

VyrApplication* VyrApplication::Instance() {
  return qobject_cast<VyrApplication*>(QCoreApplication::instance());
}

bool VyrApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowUnexpectedError(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ShowUnexpectedError(tr("An unexpected error occurred."));
  }
  return false;
}

void VyrApplication::ShowUnexpectedError(const QString& message) {
  // An error raised while its own box is up would stack boxes without end.
  if (showing_) return;
  showing_ = true;
  const QString title = title_;
  try {
    if (prompts_)
      prompts_->ShowError(title, message);
    else
      QMessageBox::critical(activeWindow(), title, message);
  } catch (...) {
  }
  showing_ = false;
}

void ShowUnexpectedError(const QString& message) {
  if (VyrApplication* app = VyrApplication::Instance())
    app->ShowUnexpectedError(message);
  else
    QMessageBox::critical(nullptr, QString(), message);
}
