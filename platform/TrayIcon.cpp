/*
 * Implements TrayIcon over a QSystemTrayIcon that the object owns for its whole life; each method
 * passes straight to it, and its activated signal becomes the onActivated callback.
 */
#include "platform/TrayIcon.h"

#include <QSystemTrayIcon>

SystemTrayIcon::SystemTrayIcon() : icon_(std::make_unique<QSystemTrayIcon>()) {
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     // Context-menu and middle clicks are ignored; onActivated may be left empty,
                     // so it is tested before the call.
                     if ((reason == QSystemTrayIcon::Trigger ||
                          reason == QSystemTrayIcon::DoubleClick) && onActivated)
                       onActivated();
                   });
}

SystemTrayIcon::~SystemTrayIcon() = default;

bool SystemTrayIcon::IsAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void SystemTrayIcon::Show(const QIcon& icon) {
  icon_->setIcon(icon);
  icon_->show();
}

void SystemTrayIcon::Hide() { icon_->hide(); }

void SystemTrayIcon::SetToolTip(const QString& text) { icon_->setToolTip(text); }

void SystemTrayIcon::SetMenu(QMenu* menu) { icon_->setContextMenu(menu); }
