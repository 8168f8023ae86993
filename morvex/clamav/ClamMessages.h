#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace morvex {

struct ClamLibrary;

// libclamav's process-wide state: initialised once, and its messages, which it would otherwise
// print on the program's standard error. Error messages are kept while databases load, for the
// problems that name a file; everything else libclamav says is dropped (a scan's failure comes
// with its result code).
namespace ClamMessages {

// libclamav opened and initialised (cl_init), once per process, and the message callback; null
// when it could not be. Called on the thread that starts the engine.
const ClamLibrary* Initialise();

// Keeps libclamav's error messages while it lives; one at a time in the process.
class Collect {
 public:
  Collect();
  ~Collect();
  Collect(const Collect&) = delete;
  Collect& operator=(const Collect&) = delete;

  void Add(std::string_view message);
  // The first error message, or fallback when libclamav gave none.
  std::string ErrorOr(std::string_view fallback) const;

 private:
  std::unique_lock<std::mutex> turn_;
  std::string first_;
};

}  // namespace ClamMessages
}  // namespace morvex
