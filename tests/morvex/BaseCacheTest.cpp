// The compiled-bases cache: written on the first start and used on the next, rebuilt whenever
// it does not verify, silent in a read-only folder, sound with several engines starting at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "morvex/Matcher.h"
#include "morvex/YaraLibrary.h"
#include "morvex/bases/BaseCache.h"
#include "morvex/bases/BaseLoader.h"
#include "morvex/bases/CachedBases.h"
#include "morvex/bases/Sha256.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using morvex::BaseCache;
using morvex::BaseLoader;
using morvex::CachedBases;
using morvex::CompiledBase;
using morvex::RuleSet;
using morvex::Sha256;

namespace {

constexpr const char* kAlpha = R"(
rule Alpha { meta: name = "Alpha.Virus" strings: $a = "ALPHA" condition: $a }
rule Alpha_Odd { meta: kind = "suspicious" strings: $a = "ODD" condition: $a }
)";
constexpr const char* kBeta = R"(
private rule Helper { strings: $a = "HELP" condition: $a }
rule Beta { condition: Helper }
)";
constexpr const char* kOther = "files=1 viruses=1 rules=Other";

// What a base knows, on one line; the cache host prints the same.
std::string Describe(const CompiledBase& base) {
  const RuleSet& rules = base.rules;
  std::string names;
  for (size_t i = 0; i < rules.ruleCount(); ++i) names += (i ? "," : "") + rules.info(i).name;
  return "files=" + std::to_string(rules.filesLoaded()) +
         " viruses=" + std::to_string(rules.virusesKnown()) + " rules=" + names;
}

// How the base splits between the first pass and the rule groups (the rules of each, "/"
// between groups; group 0 runs on every object).
std::string DescribeFirstPass(const CompiledBase& base) {
  std::string groups;
  for (const morvex::RuleGroup& group : base.groups) {
    if (&group != &base.groups.front()) groups += "/";
    for (int i : group.fullIndex()) groups += (groups.empty() || groups.back() == '/' ? "" : ",") + std::to_string(i);
  }
  return "first-pass=" + std::to_string(base.firstPass.empty() ? 0 : base.firstPassRules) +
         " literals=" + std::to_string(base.literals.size()) + " groups=" + groups;
}

std::string MatchName(const CompiledBase& base, const std::string& bytes) {
  morvex::Matcher matcher(base);
  const auto verdict =
      matcher.Match(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return verdict.rule == morvex::Matcher::kNoRule ? "" : base.rules.info(verdict.rule).name;
}

// Blobs of rules other than the folder's: a start that shows them has used the cache.
const BaseCache::Blobs& OtherBlobs() {
  static const BaseCache::Blobs blobs = [] {
    auto made = CachedBases::ToBlobs(BaseLoader::Load({{"other.yar", "rule Other { condition: true }"}}));
    if (!made) throw std::runtime_error("no blobs");
    return *made;
  }();
  return blobs;
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Rewrites the value of one "key value" line of a text file.
void ReplaceLine(const std::string& path, const std::string& key, const std::string& value) {
  std::string text = vyrtest::ReadFile(path);
  const size_t at = text.find(key + " ");
  ASSERT_NE(at, std::string::npos) << key;
  const size_t end = text.find('\n', at);
  text.replace(at, end - at, key + " " + value);
  vyrtest::WriteFile(path, text);
}

struct HostRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

QProcess* StartHost(const std::string& folder, QStringList prefix = {}) {
  auto* process = new QProcess;
  process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  const QString host = MORVEX_CACHE_HOST;
  if (prefix.isEmpty()) {
    process->start(host, {QString::fromStdString(folder)});
  } else {
    const QString first = prefix.takeFirst();
    process->start(first, prefix << host << QString::fromStdString(folder));
  }
  return process;
}

HostRun Finish(QProcess* process) {
  HostRun run;
  if (process->waitForFinished(100000) && process->exitStatus() == QProcess::NormalExit)
    run.exitCode = process->exitCode();
  run.out = process->readAllStandardOutput().toStdString();
  run.err = process->readAllStandardError().toStdString();
  delete process;
  return run;
}

class CachedBasesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(yara_.ready());
    NewFolder();
  }

 public:  // the tests' tables of cases work on the fixture

  void NewFolder() {
    folder = vyrtest::MakeTempDir();
    Put("a.yar", kAlpha);
    Put("b.yar", kBeta);
    Put("c_broken.yar", "rule broken { condition: }\n");
  }
  void Put(const std::string& name, const std::string& text) {
    vyrtest::WriteFile(folder + "/" + name, text);
  }
  std::string Cache() const { return folder + "/" + BaseCache::kCacheName; }
  std::string Sidecar() const { return folder + "/" + BaseCache::kSidecarName; }
  Sha256::Digest Sources() const {
    return CachedBases::SourcesDigest(BaseLoader::ReadFolder(folder));
  }
  // What compiling the folder's bases as they are now gives, with no cache involved.
  std::string Compiled() const {
    return Describe(BaseLoader::Load(BaseLoader::ReadFolder(folder)));
  }
  std::string Started() const { return Describe(CachedBases::LoadFolder(folder)); }

  // The cache on disk verifies for the bases as they are now and holds these rules.
  testing::AssertionResult CacheHolds(const std::string& rules) const {
    const auto blobs = BaseCache::Load(folder, Sources());
    if (!blobs) return testing::AssertionFailure() << "no cache verifies for the bases";
    const auto cached = CachedBases::FromBlobs(blobs->blobs());
    if (!cached) return testing::AssertionFailure() << "the cache holds no rules";
    if (Describe(*cached) != rules)
      return testing::AssertionFailure() << "the cache holds " << Describe(*cached);
    return testing::AssertionSuccess();
  }
  testing::AssertionResult CacheIsValid() const { return CacheHolds(Compiled()); }

  morvex::YaraLibrary yara_;
  std::string folder;
};

TEST(Sha256, KnownDigestsAndHexForms) {
  EXPECT_EQ(Sha256::Hex(Sha256::Of("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Sha256 pieces;
  pieces.Update("a");
  pieces.Update("");
  pieces.Update("bc");
  const Sha256::Digest abc = pieces.Finish();
  EXPECT_EQ(Sha256::Hex(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256::FromHex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"),
            abc);
  for (const char* bad : {"", "ba78", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015a",
                          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015adff",
                          "ga7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"})
    EXPECT_FALSE(Sha256::FromHex(bad)) << bad;
}

TEST_F(CachedBasesTest, WrittenOnTheFirstStartAndUsedOnTheNext) {
  EXPECT_FALSE(fs::exists(Cache()));
  const CompiledBase first = CachedBases::LoadFolder(folder);
  EXPECT_EQ(Describe(first), "files=2 viruses=3 rules=Alpha.Virus,Alpha_Odd,Helper,Beta");
  ASSERT_TRUE(CacheIsValid());
  const ino_t written = Inode(Cache());

  const CompiledBase second = CachedBases::LoadFolder(folder);
  EXPECT_EQ(Describe(second), Describe(first));
  // The first pass comes back from the cache as it was made: every rule here is decided
  // without libyara (Beta from Helper, which it names), so group 0 is empty and the last group
  // holds them all for where the exact scan cannot be finished.
  EXPECT_EQ(DescribeFirstPass(first), "first-pass=0 literals=0 groups=/0,1,2,3");
  EXPECT_EQ(DescribeFirstPass(second), DescribeFirstPass(first));
  EXPECT_EQ(second.direct.rules, first.direct.rules);
  EXPECT_EQ(second.direct.ops, first.direct.ops);
  EXPECT_EQ(second.direct.patterns, first.direct.patterns);
  EXPECT_EQ(second.direct.fallbackGroup, 1);
  EXPECT_FALSE(second.direct.database.empty());
  EXPECT_EQ(Inode(Cache()), written) << "a cache that verifies is not written again";
  // Rules loaded from the cache detect as compiled ones do.
  EXPECT_EQ(MatchName(second, "..ALPHA..ODD.."), "Alpha.Virus");
  EXPECT_EQ(MatchName(second, "..ODD.."), "Alpha_Odd");
  EXPECT_EQ(MatchName(second, "..HELP.."), "Beta");
  EXPECT_EQ(MatchName(second, "clean"), "");

  // A start trusts what verifies instead of compiling: other rules stored for these very
  // sources are what it loads.
  ASSERT_TRUE(BaseCache::Store(folder, Sources(), OtherBlobs()));
  EXPECT_EQ(Started(), kOther);
}

// Each start begins from a cache that verifies but holds other rules, so that a start that
// used it would show them; after the damage the start must compile and cache anew.
TEST_F(CachedBasesTest, ACacheThatDoesNotVerifyIsRebuiltFromTheBases) {
  auto flip = [](const std::string& path, size_t (*where)(size_t)) {
    std::string bytes = vyrtest::ReadFile(path);
    bytes[where(bytes.size())] ^= 0x20;
    vyrtest::WriteFile(path, bytes);
  };
  const struct {
    const char* what;
    std::function<void(CachedBasesTest&)> damage;
  } cases[] = {
      {"a byte flipped inside the compiled rules",
       [&](auto& t) { flip(t.Cache(), [](size_t n) { return n * 2 / 3; }); }},
      {"the last byte flipped", [&](auto& t) { flip(t.Cache(), [](size_t n) { return n - 1; }); }},
      {"every 97th byte flipped after the headers",
       [](auto& t) {
         std::string bytes = vyrtest::ReadFile(t.Cache());
         for (size_t i = 128; i < bytes.size(); i += 97) bytes[i] ^= 0x5a;
         vyrtest::WriteFile(t.Cache(), bytes);
       }},
      {"the cache cut short", [](auto& t) { fs::resize_file(t.Cache(), fs::file_size(t.Cache()) / 2); }},
      {"the cache emptied", [](auto& t) { fs::resize_file(t.Cache(), 0); }},
      {"the cache grown", [](auto& t) { vyrtest::WriteFile(t.Cache(), vyrtest::ReadFile(t.Cache()) + "x"); }},
      {"the cache deleted", [](auto& t) { fs::remove(t.Cache()); }},
      {"the sidecar deleted", [](auto& t) { fs::remove(t.Sidecar()); }},
      {"the sidecar names another libyara", [](auto& t) { ReplaceLine(t.Sidecar(), "libyara", "4.1.0"); }},
      {"the sidecar names other sources",
       [](auto& t) { ReplaceLine(t.Sidecar(), "sources-sha256", Sha256::Hex(Sha256::Of("x"))); }},
      {"the sidecar vouches for other bytes",
       [](auto& t) { ReplaceLine(t.Sidecar(), "cache-sha256", Sha256::Hex(Sha256::Of("x"))); }},
      {"the sidecar gives another size", [](auto& t) { ReplaceLine(t.Sidecar(), "cache-bytes", "12"); }},
      {"the sidecar is noise", [](auto& t) { vyrtest::WriteFile(t.Sidecar(), std::string("\0\xff\n", 3)); }},
      {"a base file changed", [](auto& t) { t.Put("a.yar", "rule Alpha2 { condition: false }"); }},
      {"a base file added", [](auto& t) { t.Put("d.yar", "rule Delta { condition: false }"); }},
      {"a base file renamed, changing the load order",
       [](auto& t) { fs::rename(t.folder + "/a.yar", t.folder + "/z.yar"); }},
      {"a base file removed", [](auto& t) { fs::remove(t.folder + "/b.yar"); }},
      {"a cache that verifies but holds no compiled rules",
       [](auto& t) { BaseCache::Store(t.folder, t.Sources(), {{"files-loaded", "2"}}); }},
      {"a cache that verifies but holds bytes libyara refuses",
       [](auto& t) {
         BaseCache::Store(t.folder, t.Sources(), {{"files-loaded", "2"}, {"rule-count", "4"}, {"rule-groups", "1"},
                                                  {"group-0-index", std::string("\4\0\0\0\0\0\0\0\1\0\0\0\2\0\0\0\3\0\0\0", 20)},
                                                  {"group-0-rules", "not rules"}, {"base-problems", std::string(4, '\0')}});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewFolder();
    ASSERT_TRUE(BaseCache::Store(folder, Sources(), OtherBlobs()));
    ASSERT_EQ(Started(), kOther);
    c.damage(*this);
    const std::string compiled = Compiled();
    EXPECT_EQ(Started(), compiled);
    EXPECT_TRUE(CacheHolds(compiled));
  }
}

// One piece of a cache that libyara or Hyperscan refuses, among others that load, makes the whole
// cache rebuilt, and what was restored before it is freed (the address sanitizer's leak check
// tells).
TEST_F(CachedBasesTest, OnePieceRefusedAmongSeveralRebuildsTheCache) {
  // Literals enough for a first pass beside the groups.
  Put("e.yar", R"(
rule Eps1 { strings: $a = "EPSILON-ONE" condition: $a }
rule Eps2 { strings: $a = "EPSILON-TWO" condition: $a and filesize < 100 }
rule Eps3 { condition: filesize == 7 }
)");
  const std::string compiled = Compiled();
  ASSERT_EQ(Describe(CachedBases::LoadFolder(folder)), compiled);
  std::vector<std::string> pieces;
  BaseCache::Blobs whole;
  {
    const auto cache = BaseCache::Load(folder, Sources());
    ASSERT_TRUE(cache);
    for (const auto& [name, bytes] : cache->blobs()) {
      whole[name] = std::string(bytes);
      if (name == "first-pass" || name.ends_with("-rules")) pieces.push_back(name);
    }
  }
  ASSERT_GE(pieces.size(), 2u) << "a first pass and a group, or several groups";
  for (const std::string& piece : pieces) {
    SCOPED_TRACE(piece);
    BaseCache::Blobs damaged = whole;
    damaged[piece] = "refused";
    ASSERT_TRUE(BaseCache::Store(folder, Sources(), damaged));
    EXPECT_EQ(Started(), compiled);
    EXPECT_TRUE(CacheHolds(compiled));
  }
}

// A cache written before the rules' external variables existed holds rules compiled without
// them (a base using `filename` was left out); its key differs, so it is rebuilt, not served.
TEST_F(CachedBasesTest, ACacheFromBeforeTheExternalVariablesIsRebuilt) {
  Put("d_names.yar", "rule ByName { condition: filename == \"x\" }\n");
  // The sources key as format 2 made it: version, count, then each base's name and text.
  Sha256 sha;
  auto count = [&sha](uint64_t value) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xff);
    sha.Update(std::string_view(bytes, sizeof bytes));
  };
  const std::vector<morvex::BaseText> bases = BaseLoader::ReadFolder(folder);
  count(2);
  count(bases.size());
  for (const morvex::BaseText& base : bases) {
    count(base.name.size());
    sha.Update(base.name);
    count(base.text.size());
    sha.Update(base.text);
  }
  // What that engine compiled: a.yar and b.yar only.
  auto blobs = CachedBases::ToBlobs(BaseLoader::Load({bases[0], bases[1]}));
  ASSERT_TRUE(blobs);
  blobs->erase("base-problems");
  ASSERT_TRUE(BaseCache::Store(folder, sha.Finish(), *blobs));

  const CompiledBase started = CachedBases::LoadFolder(folder);
  EXPECT_EQ(Describe(started), "files=3 viruses=4 rules=Alpha.Virus,Alpha_Odd,Helper,Beta,ByName");
}

TEST_F(CachedBasesTest, TheCacheKeepsAnyNamedBlobsExactly) {
  const Sha256::Digest sources = Sha256::Of("sources");
  const BaseCache::Blobs kinds[] = {
      {},
      {{"", ""}},
      {{"empty", ""}, {std::string("n\0l", 3), std::string("\0\n\xff\0", 4)}, {"big", std::string(1 << 20, 'b')}},
  };
  for (const auto& blobs : kinds) {
    ASSERT_TRUE(BaseCache::Store(folder, sources, blobs));
    const auto loaded = BaseCache::Load(folder, sources);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Copy(), blobs);
    EXPECT_FALSE(BaseCache::Load(folder, Sha256::Of("other sources")));
  }
}

TEST_F(CachedBasesTest, OneWriterAtATimeAndNothingLeftBehind) {
  // A base whose name merely looks like a writer's temporary file.
  Put("compiled.cache.new-Ab12Cd.yar", "rule Lookalike { condition: false }");
  const Sha256::Digest sources = Sources();
  ASSERT_TRUE(BaseCache::Store(folder, sources, OtherBlobs()));
  // What a writer that died would leave.
  Put("compiled.cache.new-Ab12Cd", "half");
  Put("compiled.cache.sum.new-xYz987", "half");
  const std::vector<std::string> before = Listing(folder);

  const int lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  EXPECT_FALSE(BaseCache::Store(folder, sources, {{"x", "y"}})) << "another writer is at work";
  EXPECT_EQ(Listing(folder), before);
  EXPECT_EQ(Started(), kOther) << "the other writer's cache stays whole";
  close(lock);

  fs::remove(Sidecar());
  EXPECT_EQ(Started(), Compiled());
  EXPECT_TRUE(CacheIsValid());
  EXPECT_EQ(Listing(folder), (std::vector<std::string>{"a.yar", "b.yar", "c_broken.yar",
                                                       "compiled.cache", "compiled.cache.new-Ab12Cd.yar",
                                                       "compiled.cache.sum"}));
}

// The program folder as a user who cannot write to it: the engine compiles in memory, says
// nothing and leaves the folder as it was; a cache that is there is still used.
TEST_F(CachedBasesTest, AReadOnlyFolderCompilesInMemoryAndSaysNothing) {
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  const QStringList nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  const std::vector<std::string> before = Listing(folder);

  HostRun run = Finish(StartHost(folder, nobody));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Compiled() + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Listing(folder), before);

  ASSERT_TRUE(BaseCache::Store(folder, Sources(), OtherBlobs()));
  run = Finish(StartHost(folder, nobody));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, std::string(kOther) + "\n");
  EXPECT_EQ(run.err, "");
}

// Engines starting together: with no cache, with a cache that verifies, and with a cache
// that a changed base has made stale. Every one gets the bases' rules, and the cache they
// leave verifies.
TEST_F(CachedBasesTest, EnginesStartingTogetherAllGetTheRulesAndLeaveAValidCache) {
  // Enough rules that compiling takes long enough for the starts to overlap.
  std::string many;
  for (int i = 0; i < 1500; ++i)
    many += "rule r" + std::to_string(i) + " { strings: $a = \"<many-" + std::to_string(i) +
            ">\" condition: $a }\n";
  Put("many.yar", many);
  const struct {
    const char* what;
    std::function<void(CachedBasesTest&)> before;
  } rounds[] = {
      {"no cache yet", [](auto&) {}},
      {"a cache that verifies", [](auto&) {}},
      {"a stale cache", [](auto& t) { t.Put("b.yar", "rule Beta2 { condition: false }"); }},
      {"no cache again", [](auto& t) { fs::remove(t.Cache()); fs::remove(t.Sidecar()); }},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.what);
    round.before(*this);
    const std::string expected = Compiled() + "\n";
    std::vector<QProcess*> hosts;
    for (int i = 0; i < 4; ++i) hosts.push_back(StartHost(folder));
    for (QProcess* host : hosts) {
      const HostRun run = Finish(host);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_TRUE(run.out == expected) << "a host got other rules";
      EXPECT_EQ(run.err, "");
    }
    EXPECT_TRUE(CacheIsValid());
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"a.yar", "b.yar", "c_broken.yar",
                                                         "compiled.cache", "compiled.cache.sum",
                                                         "many.yar"}));
  }
}

}  // namespace
