#pragma once

#include <QUrl>

// The maker's web site, opened from the Help menu and the About box.
inline QUrl MakerSite() { return QUrl(QStringLiteral("https://vyr-center.example.org/")); }

// The maker's update page, linked from the Tools tab beside the updater's Start button.
inline QUrl UpdatePage() { return QUrl(QStringLiteral("https://vyr-center.example.org/update/")); }
