#include "platform/Session.h"

#include <QProcess>

void SystemSession::Reboot() {
  // systemctl asks logind, which asks the user for authorisation where the policy wants it.
  QProcess::startDetached(QStringLiteral("systemctl"), {QStringLiteral("reboot")});
}
