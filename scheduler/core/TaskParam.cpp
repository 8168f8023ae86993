/*
 * Converts between the editor's scan switches and a task's `Param` text. EncodeParam writes the
 * chosen switches in a fixed order and always ends with /R /H0. ReadParam finds them by case-blind
 * substring search, so it also reads text the editor did not write.
 */
#include "scheduler/core/TaskParam.h"

#include <algorithm>
#include <cctype>

namespace {

bool ContainsNoCase(std::string_view text, std::string_view what) {
  // Compares byte by byte after toupper, so "/all" matches "/ALL".
  const auto it = std::search(text.begin(), text.end(), what.begin(), what.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

std::string Trimmed(const std::string& s) {
  // Only blanks and tabs are trimmed, and only at the ends.
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::string EncodeParam(const TaskSwitches& switches) {
  std::string value;
  switch (switches.files) {
    case TaskSwitches::Files::All: value += "/ALL "; break;
    case TaskSwitches::Files::Programs: value += "/EXE "; break;
    case TaskSwitches::Files::Smart: value += "/CLE "; break;
    case TaskSwitches::Files::Unchosen: break;
  }
  switch (switches.infected) {
    case TaskSwitches::Infected::CureAll: value += "/CU "; break;
    case TaskSwitches::Infected::DeleteAll: value += "/CD "; break;
    case TaskSwitches::Infected::CureOrDelete: value += "/CC "; break;
    case TaskSwitches::Infected::TestOnly: break;
  }
  if (switches.archives) value += "/AR ";
  // The leading blank leaves a double blank after "/AR", which trimming does not touch. With
  // nothing chosen, the result is "/R /H0".
  value += " /R /H0";
  return Trimmed(value);
}

TaskSwitches ReadParam(std::string_view param, TaskSwitches current) {
  TaskSwitches s = current;
  // Tested in this order; a later match wins.
  if (ContainsNoCase(param, "/ALL")) s.files = TaskSwitches::Files::All;
  if (ContainsNoCase(param, "/EXE")) s.files = TaskSwitches::Files::Programs;
  if (ContainsNoCase(param, "/CLE")) s.files = TaskSwitches::Files::Smart;
  // Archives are always recomputed from `param`, never taken from `current`. Any text containing
  // "/AR", such as "/ARC", sets it.
  s.archives = ContainsNoCase(param, "/AR");
  // /CU wins over /CD, and /CD over /CC. Without any of them the result is TestOnly, whatever
  // `current` held.
  if (ContainsNoCase(param, "/CU"))
    s.infected = TaskSwitches::Infected::CureAll;
  else if (ContainsNoCase(param, "/CD"))
    s.infected = TaskSwitches::Infected::DeleteAll;
  else if (ContainsNoCase(param, "/CC"))
    s.infected = TaskSwitches::Infected::CureOrDelete;
  else
    s.infected = TaskSwitches::Infected::TestOnly;
  return s;
}
