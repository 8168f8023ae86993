#pragma once

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

class Registry;
class RunOnceLog;

// What `runonce` does at the start of a session: carries out the deletions that were put off
// (RunOnce values "command /c del " + path under both roots), removing each value that is done
// and keeping, with a log line, each that is not. It never starts another program. A deletion
// whose file identity was recorded beside it (RegistryKeys::PendingDeletions) removes only that
// file, in the folder it was found in; one without is carried out only where no link leads.
class PendingDeletions {
 public:
  PendingDeletions(Registry& registry, RunOnceLog& log);
  // True when every value was carried out.
  bool CarryOut();

  static constexpr char kDeleteCommand[] = "command /c del ";

 private:
  // Deletes the path a value names, when it is the file `identity` names (if any); "" when done,
  // else why not.
  std::string Delete(const QByteArray& data, const std::optional<QByteArray>& identity) const;

  Registry& registry_;
  RunOnceLog& log_;
};

// The program: `runonce [--registry FILE]`. 0 when every value was carried out, 1 when any is
// kept, 2 for a wrong command line.
int RunOnceMain(const std::vector<std::string>& arguments);
