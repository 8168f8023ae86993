#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

// The program's icon in the notification area.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // False on a desktop without a notification area: the window must then stay reachable.
  virtual bool IsAvailable() const = 0;
  virtual void Show(const QIcon& icon) = 0;
  virtual void Hide() = 0;
  virtual void SetToolTip(const QString& text) = 0;
  // The menu the icon opens on a right click; none by default. Not owned.
  virtual void SetMenu(QMenu* menu) = 0;
  // Called on a click or a double click.
  std::function<void()> onActivated;
};

class SystemTrayIcon : public TrayIcon {
 public:
  SystemTrayIcon();
  ~SystemTrayIcon() override;
  bool IsAvailable() const override;
  void Show(const QIcon& icon) override;
  void Hide() override;
  void SetToolTip(const QString& text) override;
  void SetMenu(QMenu* menu) override;

 private:
  std::unique_ptr<QSystemTrayIcon> icon_;
};
