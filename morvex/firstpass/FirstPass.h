#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/firstpass/StringLiterals.h"

struct hs_database;
struct hs_scratch;
struct hs_stream;

namespace morvex {

// A Hyperscan streaming database of the literals that the first pass looks for. Empty when there
// is nothing to look for or Hyperscan cannot run here; the engine then runs libyara on everything.
class FirstPassDatabase {
 public:
  FirstPassDatabase() = default;
  static FirstPassDatabase Build(const std::vector<Literal>& literals);
  // For a cache of compiled bases: the database as bytes, and back. An empty text is an empty
  // database; bytes that Hyperscan refuses give an empty database.
  std::string Serialize() const;
  static FirstPassDatabase Deserialize(std::string_view bytes);

  bool empty() const { return !db_; }
  hs_database* get() const { return db_.get(); }

 private:
  struct Deleter {
    void operator()(hs_database* db) const;
  };
  std::unique_ptr<hs_database, Deleter> db_;
};

// One object's bytes through the database, part after part as they are read: the scan ends at
// the first literal found, since one is enough to call for libyara.
class FirstPassScan {
 public:
  explicit FirstPassScan(const FirstPassDatabase& database);
  ~FirstPassScan();
  FirstPassScan(const FirstPassScan&) = delete;
  FirstPassScan& operator=(const FirstPassScan&) = delete;

  // False when the database is empty or Hyperscan could not set up a scan.
  bool ready() const { return stream_ != nullptr; }
  void Begin();
  void Feed(const uint8_t* part, size_t size);
  // Whether a literal was found, or nothing can be ruled out (no stream, a failed scan).
  bool found() const { return found_; }

  // Hyperscan takes 32-bit lengths; parts are cut to this.
  static constexpr size_t kMaxPart = 1u << 20;

 private:
  hs_scratch* scratch_ = nullptr;
  hs_stream* stream_ = nullptr;
  bool found_ = false;
};

}  // namespace morvex
