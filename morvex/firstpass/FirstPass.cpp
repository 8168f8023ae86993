/*
 * Builds Hyperscan streaming databases, stores them as bytes and reads them back, and uses one
 * database to decide which rule groups libyara must run on an object. FirstPassScan holds one
 * stream and one scratch, and its match callback passes each literal id to RuleTrigger::Found.
 * Found maps the literal to clauses, the clauses to rules and the rules to groups. Per object,
 * call Begin, then Feed with the object's parts in order, then query triggered or unsure.
 * RuleTrigger stamps its tables with an object counter, so Begin resets them without clearing
 * every table.
 */
#include "morvex/firstpass/FirstPass.h"

#include <hs/hs.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "morvex/firstpass/HyperscanPatterns.h"

namespace morvex {

void FirstPassDatabase::Deleter::operator()(hs_database* db) const { hs_free_database(db); }

// If any literal is a pattern, every literal is compiled with hs_compile_multi, and plain ones are
// rewritten by SpelledPattern. Otherwise the literal compiler uses explicit lengths, so the bytes
// may contain zeros.
FirstPassDatabase FirstPassDatabase::Build(const std::vector<Literal>& literals) {
  FirstPassDatabase database;
  if (literals.empty() || hs_valid_platform() != HS_SUCCESS) return database;
  const bool patterns =
      std::any_of(literals.begin(), literals.end(), [](const Literal& l) { return l.pattern; });
  // Hyperscan's literal compiler takes no patterns; with any, every literal goes as a pattern.
  std::vector<std::string> texts;
  std::vector<const char*> expressions;
  std::vector<size_t> lengths;
  std::vector<unsigned> flags, ids;
  // The expressions vector holds c_str pointers into texts, so texts must never reallocate.
  // Without the reserve, a short string moved during growth would leave a stale pointer.
  if (patterns) texts.reserve(literals.size());
  for (size_t i = 0; i < literals.size(); ++i) {
    // A single empty literal gives an empty database for the whole set, and the engine then runs
    // libyara on everything.
    if (literals[i].bytes.empty()) return database;
    // With single match, each id is reported at most once per stream, which is all the trigger
    // needs.
    unsigned flag = HS_FLAG_SINGLEMATCH | (literals[i].caseless ? HS_FLAG_CASELESS : 0);
    if (patterns) {
      texts.push_back(literals[i].pattern ? literals[i].bytes : SpelledPattern(literals[i].bytes));
      expressions.push_back(texts.back().c_str());
      // As the pattern was checked.
      if (literals[i].pattern) flag = HS_FLAG_SINGLEMATCH | PatternFlags(literals[i].caseless);
    } else {
      expressions.push_back(literals[i].bytes.data());
      lengths.push_back(literals[i].bytes.size());
    }
    flags.push_back(flag);
    ids.push_back(static_cast<unsigned>(i));
  }
  hs_database_t* db = nullptr;
  hs_compile_error_t* error = nullptr;
  // Every loop iteration either pushes one entry to each vector or returns early, so count matches
  // every array length.
  const unsigned count = static_cast<unsigned>(literals.size());
  const hs_error_t rc =
      patterns ? hs_compile_multi(expressions.data(), flags.data(), ids.data(), count,
                                  HS_MODE_STREAM, nullptr, &db, &error)
               : hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(),
                                      lengths.data(), count, HS_MODE_STREAM, nullptr, &db, &error);
  if (rc != HS_SUCCESS) {
    hs_free_compile_error(error);
    return database;
  }
  database.db_.reset(db);
  return database;
}

// Vectors whose sizes differ, or no patterns at all, give an empty database.
FirstPassDatabase FirstPassDatabase::BuildPatterns(const std::vector<const char*>& patterns,
                                                   const std::vector<unsigned>& flags,
                                                   const std::vector<unsigned>& ids) {
  FirstPassDatabase database;
  const size_t count = patterns.size();
  if (count == 0 || flags.size() != count || ids.size() != count || hs_valid_platform() != HS_SUCCESS)
    return database;
  hs_database_t* db = nullptr;
  hs_compile_error_t* error = nullptr;
  if (hs_compile_multi(patterns.data(), flags.data(), ids.data(), static_cast<unsigned>(count),
                       HS_MODE_STREAM, nullptr, &db, &error) != HS_SUCCESS) {
    hs_free_compile_error(error);
    return database;
  }
  database.db_.reset(db);
  return database;
}

// The same as BuildPatterns, but each literal is read for its given length and is not
// zero-terminated.
FirstPassDatabase FirstPassDatabase::BuildLiterals(const std::vector<const char*>& literals,
                                                   const std::vector<size_t>& lengths,
                                                   const std::vector<unsigned>& flags,
                                                   const std::vector<unsigned>& ids) {
  FirstPassDatabase database;
  const size_t count = literals.size();
  if (count == 0 || lengths.size() != count || flags.size() != count || ids.size() != count ||
      hs_valid_platform() != HS_SUCCESS)
    return database;
  hs_database_t* db = nullptr;
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(literals.data(), flags.data(), ids.data(), lengths.data(),
                           static_cast<unsigned>(count), HS_MODE_STREAM, nullptr, &db,
                           &error) != HS_SUCCESS) {
    hs_free_compile_error(error);
    return database;
  }
  database.db_.reset(db);
  return database;
}

std::string FirstPassDatabase::Serialize() const {
  if (!db_) return {};
  char* bytes = nullptr;
  size_t length = 0;
  // Hyperscan allocates the buffer. It is copied into the string and then released with std::free.
  if (hs_serialize_database(db_.get(), &bytes, &length) != HS_SUCCESS) return {};
  std::string out(bytes, length);
  std::free(bytes);
  return out;
}

FirstPassDatabase FirstPassDatabase::Deserialize(std::string_view bytes) {
  FirstPassDatabase database;
  if (bytes.empty() || hs_valid_platform() != HS_SUCCESS) return database;
  hs_database_t* db = nullptr;
  // Hyperscan refuses a database made for another platform; one of another mode opens no
  // stream, and the scan then leaves everything to libyara.
  if (hs_deserialize_database(bytes.data(), bytes.size(), &db) != HS_SUCCESS) return database;
  database.db_.reset(db);
  return database;
}

// Any rule, clause or group out of range returns before known_ is set, so Found reports every
// group as fired. For example, clauseRules {0,0,1} with ruleGroups {1,2} gives clausesOfRule_
// {2,1} and three group slots. Only groups 1 and 2 have rules, so groupsWithRules_ is 2.
RuleTrigger::RuleTrigger(std::vector<std::vector<int>> literalClauses,
                         const std::vector<int>& clauseRules, const std::vector<int>& ruleGroups)
    : literalClauses_(std::move(literalClauses)), clauseRules_(clauseRules), ruleGroups_(ruleGroups) {
  for (int rule : clauseRules_)
    if (rule < 0 || static_cast<size_t>(rule) >= ruleGroups_.size() ||
        ruleGroups_[static_cast<size_t>(rule)] < 1)
      return;
  for (const std::vector<int>& clauses : literalClauses_)
    for (int clause : clauses)
      if (clause < 0 || static_cast<size_t>(clause) >= clauseRules_.size()) return;
  const size_t rules = ruleGroups_.size();
  clausesOfRule_.assign(rules, 0);
  for (int rule : clauseRules_) ++clausesOfRule_[static_cast<size_t>(rule)];
  // Slots run up to the largest group number, so group 0 has a slot even when no rule uses it.
  const int groups = ruleGroups_.empty() ? 1 : *std::max_element(ruleGroups_.begin(), ruleGroups_.end()) + 1;
  groupFired_.assign(static_cast<size_t>(groups), 0);
  std::vector<bool> hasRules(static_cast<size_t>(groups), false);
  for (int rule : clauseRules_) hasRules[static_cast<size_t>(ruleGroups_[static_cast<size_t>(rule)])] = true;
  groupsWithRules_ = static_cast<size_t>(std::count(hasRules.begin(), hasRules.end(), true));
  clauseSeen_.assign(clauseRules_.size(), 0);
  ruleSeen_.assign(rules, 0);
  satisfied_.assign(rules, 0);
  known_ = true;
}

void RuleTrigger::Begin() {
  all_ = false;
  firedGroups_ = 0;
  satisfiedRules_.clear();
  // Stamps equal to object_ mean the entry was seen in this object. If the counter wraps to 0, old
  // stamps could collide, so everything is cleared and counting restarts at 1.
  if (++object_ != 0) return;
  // The counter wrapped: what was counted for an object long ago must not count now.
  std::fill(clauseSeen_.begin(), clauseSeen_.end(), 0);
  std::fill(ruleSeen_.begin(), ruleSeen_.end(), 0);
  std::fill(groupFired_.begin(), groupFired_.end(), 0);
  object_ = 1;
}

// Each clause counts once per object. A rule's satisfied count is reset only the first time it is
// touched in this object. For example, a rule with two clauses is recorded after literals for both
// clauses are found, whatever their order. A group adds to firedGroups_ only on its first rule.
bool RuleTrigger::Found(unsigned literal) {
  // With unknown tables or an id outside the table, every group has to run.
  if (!known_ || literal >= literalClauses_.size()) return all_ = true;
  for (int clause : literalClauses_[literal]) {
    const size_t c = static_cast<size_t>(clause);
    if (clauseSeen_[c] == object_) continue;
    clauseSeen_[c] = object_;
    const size_t rule = static_cast<size_t>(clauseRules_[c]);
    if (ruleSeen_[rule] != object_) {
      ruleSeen_[rule] = object_;
      satisfied_[rule] = 0;
    }
    if (++satisfied_[rule] != clausesOfRule_[rule]) continue;
    satisfiedRules_.push_back(static_cast<int>(rule));
    uint32_t& group = groupFired_[static_cast<size_t>(ruleGroups_[rule])];
    if (group == object_) continue;
    group = object_;
    // With followAll_ set, all_ stays false here, so scanning goes on and satisfied() lists every
    // rule found.
    if (++firedGroups_ == groupsWithRules_ && !followAll_) all_ = true;
  }
  return all_;
}

// Scratch is allocated before the stream is opened. Either failure leaves stream_ null, so ready()
// is false and Begin sets everything_.
FirstPassScan::FirstPassScan(const FirstPassDatabase& database, RuleTrigger trigger)
    : trigger_(std::move(trigger)) {
  if (database.empty()) return;
  if (hs_alloc_scratch(database.get(), &scratch_) != HS_SUCCESS) {
    scratch_ = nullptr;
    return;
  }
  if (hs_open_stream(database.get(), 0, &stream_) != HS_SUCCESS) stream_ = nullptr;
}

FirstPassScan::~FirstPassScan() {
  // The callback is null, so any matches still pending when the stream closes are dropped.
  if (stream_) hs_close_stream(stream_, scratch_, nullptr, nullptr);
  if (scratch_) hs_free_scratch(scratch_);
}

void FirstPassScan::Begin() {
  // The trigger is reset first, so both per-object states start together.
  trigger_.Begin();
  // Without a stream nothing is ruled out.
  everything_ = !stream_ || hs_reset_stream(stream_, 0, scratch_, nullptr, nullptr) != HS_SUCCESS;
}

void FirstPassScan::Feed(const uint8_t* part, size_t size) {
  // A 3 MiB part is scanned as three 1 MiB calls. The loop stops early once every group has fired,
  // or once the scan has failed.
  while (!everything_ && !trigger_.allFired() && size > 0) {
    const size_t n = std::min(size, kMaxPart);
    // Each literal is reported once per stream (single match); the scan ends once every group
    // has to run.
    const hs_error_t rc = hs_scan_stream(
        stream_, reinterpret_cast<const char*>(part), static_cast<unsigned>(n), 0, scratch_,
        [](unsigned id, unsigned long long, unsigned long long, unsigned, void* trigger) {
          // A nonzero return makes Hyperscan stop and return HS_SCAN_TERMINATED. allFired() is
          // then true, which ends the loop.
          return static_cast<RuleTrigger*>(trigger)->Found(id) ? 1 : 0;
        },
        &trigger_);
    // Anything but a clean scan or our own stop leaves the decision to libyara.
    if (rc != HS_SUCCESS && rc != HS_SCAN_TERMINATED) everything_ = true;
    part += n;
    size -= n;
  }
}

}  // namespace morvex
