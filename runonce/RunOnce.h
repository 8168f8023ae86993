#pragma once

#include <QByteArray>
#include <string>
#include <vector>

class Registry;
class RunOnceLog;

// What `runonce` does at the start of a session: carries out the deletions that were put off
// (RunOnce values "command /c del " + path under both roots), removing each value that is done
// and keeping, with a log line, each that is not. It never starts another program.
class PendingDeletions {
 public:
  PendingDeletions(Registry& registry, RunOnceLog& log);
  // True when every value was carried out.
  bool CarryOut();

  static constexpr char kDeleteCommand[] = "command /c del ";

 private:
  // Deletes the path a value names; "" when done, else why not.
  std::string Delete(const QByteArray& data) const;

  Registry& registry_;
  RunOnceLog& log_;
};

// The program: `runonce [--registry FILE]`. 0 when every value was carried out, 1 when any is
// kept, 2 for a wrong command line.
int RunOnceMain(const std::vector<std::string>& arguments);
