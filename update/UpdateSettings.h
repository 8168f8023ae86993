#pragma once

#include <QString>
#include <cstdint>

// What the updater is told to do. Its own file, update.ini in the settings folder:
//   [Update]
//   Source=<folder path, file:// or http(s):// address of the published base set>
//   Timeout=<seconds without an answer before a network step gives up; 1..600, default 30>
// The proxy comes from the scanner's settings file, Vyr32.ini, section "Options", keys
// "Use proxy", "Proxy server" and "Proxy port", read as the scanner reads them.
struct UpdateSettings {
  static constexpr char kFileName[] = "update.ini";
  static constexpr char kScannerSettings[] = "Vyr32.ini";
  static constexpr int kDefaultTimeoutSeconds = 30;

  QString source;
  int timeoutSeconds = kDefaultTimeoutSeconds;
  bool useProxy = false;
  QString proxyServer;
  std::uint16_t proxyPort = 80;

  static UpdateSettings Read();
};
