#include "update/UpdateSettings.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/ProfileFile.h"

namespace {
// A decimal number with an optional '+', as the scanner converts its settings.
std::optional<std::int32_t> Decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int32_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}
}  // namespace

UpdateSettings UpdateSettings::Read() {
  UpdateSettings s;
  const ProfileSnapshot own = ProfileSnapshot::Read(kFileName);
  s.source = QString::fromStdString(own.String("Update", "Source", ""));
  if (const auto t = Decimal(own.String("Update", "Timeout", "")))
    s.timeoutSeconds = std::clamp(*t, 1, 600);

  const ProfileSnapshot scanner = ProfileSnapshot::Read(kScannerSettings);
  s.useProxy = scanner.String("Options", "Use proxy", "0") == "1";
  s.proxyServer = QString::fromStdString(scanner.String("Options", "Proxy server", ""));
  // An empty or absent port is 80; the low 16 bits of a number count, as in the scanner.
  if (const auto p = Decimal(scanner.String("Options", "Proxy port", "")))
    s.proxyPort = static_cast<std::uint16_t>(*p & 0xffff);
  return s;
}
