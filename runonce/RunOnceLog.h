#pragma once

#include <QByteArray>
#include <string>

// Where runonce reports: problems to stderr and everything to
// $XDG_STATE_HOME/vyr/runonce.log (default $HOME/.local/state/vyr/runonce.log), one line each,
// starting with the local time.
class RunOnceLog {
 public:
  // A line for the log file alone.
  void Note(const std::string& text);
  // A line for the log file and stderr.
  void Problem(const std::string& text);

  static std::string FilePath();
  // Bytes in double quotes, safe to show on a terminal or in a log: quotes, backslashes,
  // control characters, bytes that are not UTF-8 and characters that reorder or break lines
  // are escaped (\", \\, \n, \xHH, \u{HHHH}).
  static std::string Shown(const QByteArray& bytes);

 private:
  static std::string Stamped(const std::string& text);
  static void Append(const std::string& line);
};
