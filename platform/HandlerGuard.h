#pragma once

#include <QString>
#include <exception>
#include <utility>

// Shows an error that a handler did not catch in a box; the program goes on.
void ShowUnexpectedError(const QString& message);

// Wraps a window handler so that an error it throws is shown and never unwinds through the
// toolkit's frames (which are not written for exceptions).
template <typename Handler>
auto Guarded(Handler handler) {
  return [handler = std::move(handler)]() {
    try {
      handler();
    } catch (const std::exception& e) {
      ShowUnexpectedError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
      ShowUnexpectedError(QStringLiteral("An unexpected error occurred."));
    }
  };
}
