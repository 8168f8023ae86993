#pragma once

#include <QUrl>

// The maker's web site, opened from the Help menu, the About box and the update page.
inline QUrl MakerSite() { return QUrl(QStringLiteral("https://vyr-center.example.org/")); }
