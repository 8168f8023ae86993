#include "platform/VyrApplication.h"

#include <QMessageBox>
#include <QThreadPool>
#include <exception>

#include "platform/HandlerGuard.h"
#include "platform/Prompts.h"

#if defined(__SANITIZE_ADDRESS__)
#define VYR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VYR_ADDRESS_SANITIZER 1
#endif
#endif

VyrApplication::VyrApplication(int& argc, char** argv) : QApplication(argc, argv) {
#ifdef VYR_ADDRESS_SANITIZER
  // The raster engine paints large areas on Qt's global thread pool, and QApplication's
  // destructor joins its threads and deletes them. A thread frees its thread data only in its own
  // last steps, after the join has returned, so the leak check at exit could meet that memory
  // held by nothing but a thread on its way out. Threads that end as soon as their job is done
  // are long gone by then. Only the sanitizer's builds pay for the extra thread starts.
  QThreadPool::globalInstance()->setExpiryTimeout(0);
#endif
}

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
