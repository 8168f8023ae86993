#include "morvex/Pacer.h"

namespace morvex {

bool Pacer::Checkpoint() {
  if (Clock::now() - last_ >= kInterval) LetHostIn();
  return StopRequested();
}

bool Pacer::BeforeLongStep() {
  if (Clock::now() - last_ >= std::chrono::milliseconds(2)) LetHostIn();
  return StopRequested();
}

bool Pacer::BeforeAction() {
  LetHostIn();
  return StopRequested();
}

void Pacer::LetHostIn() {
  if (processMessages_) processMessages_();
  if (eachInterval_) eachInterval_();
  // Time spent in the host is not the engine's work.
  last_ = Clock::now();
}

}  // namespace morvex
