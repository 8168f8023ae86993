/*
 * Builds synthetic text files of four kinds from fixed pools of host names, paths, identifiers,
 * words and user agents, with every choice drawn from the caller's Random. Each kind has its own
 * line generator, which mixes pool picks with random numbers, IP addresses and URLs. MakeText
 * writes the kind's header, if it has one, and then appends generated lines until the requested
 * size is reached. Every pick advances the same Random, so the order of calls decides which text
 * comes out.
 */
#include "MixedText.h"

#include <cstdio>
#include <string_view>

namespace vyrbench {

namespace {

constexpr std::string_view kHosts[] = {"example.com", "cdn.example.net", "mail.corp.example.org",
                                       "update.vendor.io", "files.mirror.ru", "api.service.com",
                                       "www.news.example.com", "static.cloud.net"};
constexpr std::string_view kPaths[] = {"/index.html", "/api/v2/items", "/download/setup.exe",
                                       "/static/app.js", "/login", "/images/logo.png", "/feed.xml",
                                       "/wp-admin/admin-ajax.php", "/search?q=report"};
constexpr std::string_view kIdentifiers[] = {
    "buffer", "count", "result", "handle", "config", "session", "parser", "reader", "writer",
    "GetProcAddress", "LoadLibraryA", "VirtualAlloc", "CreateFileW", "malloc", "free", "printf",
    "strlen", "socket", "connect", "password", "error", "status", "options", "manager"};
constexpr std::string_view kWords[] = {
    "the", "of", "and", "to", "in", "is", "for", "that", "with", "on", "file", "system", "data",
    "value", "user", "table", "window", "service", "update", "network", "report", "program",
    "version", "license", "document", "memory", "process", "thread", "message", "option"};
constexpr std::string_view kAgents[] = {
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36",
    "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0", "curl/7.88.1",
    "Wget/1.21.3"};

// Taking the pool by array reference makes N the array's length, so every entry is equally likely
// and below(N) never returns N itself.
template <size_t N>
std::string_view Pick(Random& rng, const std::string_view (&list)[N]) {
  return list[rng.below(N)];
}

// The first octet lies in 1 to 223 and the last in 1 to 254, so neither is 0. The longest result
// has 15 characters and fits the 32-byte buffer.
std::string Ip(Random& rng) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(rng.between(1, 223)),
                static_cast<unsigned>(rng.below(256)), static_cast<unsigned>(rng.below(256)),
                static_cast<unsigned>(rng.between(1, 254)));
  return text;
}

std::string Url(Random& rng) {
  return std::string(rng.percent(60) ? "https://" : "http://") + std::string(Pick(rng, kHosts)) +
         std::string(Pick(rng, kPaths));
}

std::string Sentence(Random& rng) {
  std::string s;
  // Writes between 5 and 14 words, each followed by a space, so the result is never empty and
  // always ends in a space.
  for (uint64_t i = 0, n = rng.between(5, 14); i < n; ++i) s += std::string(Pick(rng, kWords)) + " ";
  return s;
}

std::string SourceLine(Random& rng) {
  // Eight line shapes have equal chance. Shapes 4 and 5 open and close a function but are drawn
  // independently, so braces in the output need not balance.
  switch (rng.below(8)) {
    case 0: return "#include <" + std::string(Pick(rng, kWords)) + ".h>\n";
    case 1: return "  // " + Sentence(rng) + "\n";
    case 2: return "  if (" + std::string(Pick(rng, kIdentifiers)) + " == NULL) return error;\n";
    case 3: return "  " + std::string(Pick(rng, kIdentifiers)) + " = " + std::string(Pick(rng, kIdentifiers)) + "(" +
                   std::to_string(rng.below(4096)) + ");\n";
    case 4: return "static int " + std::string(Pick(rng, kIdentifiers)) + "_" + std::to_string(rng.below(100)) +
                   "(void) {\n";
    case 5: return "  return " + std::string(Pick(rng, kIdentifiers)) + ";\n}\n";
    case 6: return "  /* see " + Url(rng) + " */\n";
    // below(89) gives 0 to 88, so two decimal digits from 10 to 98 follow the 0x; for example, 47
    // yields "0x57".
    default: return "  while (count-- > 0) { buffer[count] ^= 0x" + std::to_string(10 + rng.below(89)) + "; }\n";
  }
}

std::string LogLine(Random& rng) {
  // Days stop at 28, so every month and day pair is a real calendar day. The stamp is 20
  // characters and ends in the space that separates it from the message.
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "2026-%02u-%02uT%02u:%02u:%02u ", static_cast<unsigned>(rng.between(1, 12)),
                static_cast<unsigned>(rng.between(1, 28)), static_cast<unsigned>(rng.below(24)),
                static_cast<unsigned>(rng.below(60)), static_cast<unsigned>(rng.below(60)));
  switch (rng.below(4)) {
    case 0:
      return std::string(stamp) + Ip(rng) + " - - \"GET " + std::string(Pick(rng, kPaths)) + " HTTP/1.1\" 200 " +
             std::to_string(rng.below(90000)) + " \"" + Url(rng) + "\" \"" + std::string(Pick(rng, kAgents)) + "\"\n";
    case 1:
      return std::string(stamp) + "sshd[" + std::to_string(rng.below(60000)) + "]: Accepted publickey for user from " +
             Ip(rng) + " port " + std::to_string(rng.between(1024, 65535)) + "\n";
    case 2:
      return std::string(stamp) + "kernel: " + Sentence(rng) + "\n";
    default:
      return std::string(stamp) + "app: error connecting to " + std::string(Pick(rng, kHosts)) + " (" + Ip(rng) +
             "): " + Sentence(rng) + "\n";
  }
}

std::string HtmlLine(Random& rng) {
  switch (rng.below(5)) {
    case 0: return "<p>" + Sentence(rng) + "</p>\n";
    case 1: return "<a href=\"" + Url(rng) + "\">" + Sentence(rng) + "</a>\n";
    case 2: return "<script src=\"" + Url(rng) + "\"></script>\n";
    case 3: return "<img src=\"" + Url(rng) + "\" width=\"" + std::to_string(rng.below(800)) + "\">\n";
    default: return "<div class=\"" + std::string(Pick(rng, kWords)) + "\">" + Sentence(rng) + "</div>\n";
  }
}

std::string Base64Line(Random& rng) {
  // The table holds the 64 base64 symbols plus its terminating NUL, which below(64) never reaches.
  // Each line has exactly 76 symbols and no '=' padding.
  static const char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string line;
  for (int i = 0; i < 76; ++i) line += kTable[rng.below(64)];
  return line + "\n";
}

}  // namespace

std::string MakeText(TextKind kind, size_t size, Random& rng) {
  std::string text;
  if (kind == TextKind::Html) text = "<!DOCTYPE html>\n<html>\n<head><title>" + Sentence(rng) + "</title></head>\n<body>\n";
  if (kind == TextKind::Base64) text = "-----BEGIN DATA-----\n";
  // Whole lines are appended, so the text can overshoot size by up to one line before the resize
  // below.
  while (text.size() < size) {
    switch (kind) {
      case TextKind::Source: text += SourceLine(rng); break;
      case TextKind::Log: text += LogLine(rng); break;
      case TextKind::Html: text += HtmlLine(rng); break;
      case TextKind::Base64: text += Base64Line(rng); break;
    }
  }
  // Cuts off the overshoot, so the last line usually ends mid-way. A size smaller than the header
  // keeps only part of the header, and size 0 gives an empty string.
  text.resize(size);
  return text;
}

const char* ExtensionFor(TextKind kind) {
  switch (kind) {
    case TextKind::Source: return ".c";
    case TextKind::Log: return ".log";
    case TextKind::Base64: return ".b64";
    case TextKind::Html: return ".html";
  }
  // Reached only for a value outside the four enumerators, since each enumerator returns inside
  // the switch.
  return ".txt";
}

}  // namespace vyrbench
