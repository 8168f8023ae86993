#!/usr/bin/env bash
# make bench, fifth part: the cache of clean files. vyr32c scans the bench corpus twice, the cache
# empty before the first scan (every file examined, the clean ones remembered) and full before the
# second (an unchanged tree), and once with /NOCACHE (what the first scan costs without a cache);
# runs alternate. Two program folders: the generated YARA base alone, and with the generated ClamAV
# database beside it. Prints the CPU time (user+sys) of each, minimum and median, the ratio of the
# first scan to the second, and whether every scan flags the same files. A file with a finding is
# never remembered, so the corpus's planted files (5 % of its files, 11 % of its bytes) are examined
# by every scan: the same runs follow on a copy of the corpus without them, the unchanged tree of
# clean files that a daily scheduled scan sees. Then a tree of many small
# files (VYR_CACHE_FILES, default 100,000), scanned twice and with /NOCACHE: the cache's size on
# disk per 100,000 files, and the CPU per file of a scan of the unchanged tree.
# Nothing here passes or fails on a time.
#
# Environment: VYR_CACHE_RUNS (timed runs of each, default 5), VYR_CACHE_FILES.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bin"
tools="$root/build/release/bench"
data="$root/build/bench-data"
results="$data/cache-results"
runs="${VYR_CACHE_RUNS:-5}"
tree_files="${VYR_CACHE_FILES:-100000}"

source "$root/bench/lib.sh"
need_built
(cd "$root" && cmake --build --preset release -j 2 --target vyr-bench-gen vyr-bench-peak >/dev/null)
"$tools/vyr-bench-gen" "$data" >/dev/null
corpus="$data/corpus"

# The cache of this bench only, not the user's.
export XDG_CACHE_HOME="$data/cache-home"
cache="$XDG_CACHE_HOME/vyr/clean-files.sqlite"
forget() { rm -f "$cache" "$cache-wal" "$cache-shm"; }

rm -rf "$results"
mkdir -p "$results"
yara_prog="$data/cache-program-yara"
clam_prog="$data/cache-program-clamav"
for prog in "$yara_prog" "$clam_prog"; do
  rm -rf "$prog"
  mkdir -p "$prog/bases"
  cp "$bin/libmorvex.so" "$bin/vyr32c" "$prog/"
  cp "$data/rules.yar" "$prog/bases/bench.yar"
  cp "$bin/bases/archive-limits.conf" "$prog/bases/"
  echo "clamav_system_folder = none" >>"$prog/bases/archive-limits.conf"
done
mkdir -p "$clam_prog/bases/clamav"
cp "$data/rules.ndb" "$clam_prog/bases/clamav/bench.ndb"
echo "corpus: $(find "$corpus" -type f | wc -l) files, $(du -sh "$corpus" | cut -f1)"
echo "ClamAV database: $(wc -l <"$clam_prog/bases/clamav/bench.ndb") body signatures (.ndb)"

# A file changed within the last seconds is never remembered: a freshly generated corpus waits.
settle() {
  local newest
  newest=$(find "$1" -type f -printf '%C@\n' | sort -n | tail -1)
  local wait
  wait=$(awk -v n="$newest" -v now="$(date +%s.%N)" 'BEGIN { w = n + 4 - now; print (w > 0 ? w : 0) }')
  sleep "$wait"
}
settle "$corpus"

flagged() { { grep -E $'\t - (infected|suspicious)' "$1" || true; } | cut -f1 | sort -u; }

say "Untimed run of each program (compiled bases, page cache)"
: >"$results/runs.rows"
for prog in "$yara_prog" "$clam_prog"; do
  run_peak warmup /dev/null "$prog/vyr32c" "$corpus" /ALL /AR /R /T:1 /NOCACHE "/log=$results/warmup.log" >/dev/null
done

# side, tree, name: the three scans, alternating, and whether they flag the same files.
first_second_nocache() {
  local side=$1 tree=$2 name=$3 prog="$data/cache-program-$1"
  : >"$results/runs.rows"
  for ((i = 1; i <= runs; i++)); do
    forget
    run_peak "$name-first" /dev/null "$prog/vyr32c" "$tree" /ALL /AR /R /T:1 "/log=$results/$name-first.log" >/dev/null
    run_peak "$name-second" /dev/null "$prog/vyr32c" "$tree" /ALL /AR /R /T:1 "/log=$results/$name-second.log" >/dev/null
    run_peak "$name-nocache" /dev/null "$prog/vyr32c" "$tree" /ALL /AR /R /T:1 /NOCACHE "/log=$results/$name-nocache.log" >/dev/null
  done
  cp "$results/runs.rows" "$results/$name.rows"
  stats "$results/$name.rows" "$name-second" "$name-first" "$name-nocache"
  flagged "$results/$name-first.log" >"$results/$name-first.paths"
  local run
  for run in second nocache; do
    flagged "$results/$name-$run.log" >"$results/$name-$run.paths"
    if cmp -s "$results/$name-first.paths" "$results/$name-$run.paths"; then
      echo "$name-$run: the same $(wc -l <"$results/$name-first.paths") flagged files as the first scan"
    else
      echo "!!! $name-$run flags other files than the first scan:"
      diff "$results/$name-first.paths" "$results/$name-$run.paths" | head -5 | sed 's/^/!!!   /'
    fi
  done
  echo "cache: $(stat -c %s "$cache") bytes"
}

clean_corpus="$data/cache-clean-corpus"
for side in yara clamav; do
  say "Bench corpus, $side: first scan (empty cache), second scan (unchanged tree), /NOCACHE; $runs runs each, alternating"
  first_second_nocache "$side" "$corpus" "$side"
done

# The corpus without every file that either program flags.
if [[ ! -f "$clean_corpus/.complete" ]]; then
  rm -rf "$clean_corpus"
  cp -a "$corpus" "$clean_corpus"
  cat "$results/yara-first.paths" "$results/clamav-first.paths" | sort -u |
    sed "s|^$corpus/|$clean_corpus/|" | while read -r f; do rm -f "$f"; done
  touch "$clean_corpus/.complete"
fi
echo
echo "clean copy of the corpus: $(find "$clean_corpus" -type f ! -name .complete | wc -l) files, $(du -sh "$clean_corpus" | cut -f1)"
settle "$clean_corpus"
for side in yara clamav; do
  say "Clean copy of the corpus, $side: first scan, second scan, /NOCACHE; $runs runs each, alternating"
  first_second_nocache "$side" "$clean_corpus" "clean-$side"
done

say "The cache on a tree of $tree_files small files (YARA base)"
tree="$data/cache-tree-$tree_files"
if [[ ! -f "$tree/.complete" ]]; then
  rm -rf "$tree"
  for ((d = 0; d < (tree_files + 999) / 1000; d++)); do mkdir -p "$tree/$(printf 'd%04d' "$d")"; done
  awk -v root="$tree" -v n="$tree_files" 'BEGIN {
    for (i = 0; i < n; i++) { f = sprintf("%s/d%04d/f%07d.txt", root, int(i / 1000), i); print "small file " i > f; close(f) }
  }'
  touch "$tree/.complete"
fi
settle "$tree"
forget
: >"$results/runs.rows"
run_peak tree-first /dev/null "$yara_prog/vyr32c" "$tree" /ALL /R /T:1 "/log=$results/tree-first.log" >/dev/null
run_peak tree-second /dev/null "$yara_prog/vyr32c" "$tree" /ALL /R /T:1 "/log=$results/tree-second.log" >/dev/null
run_peak tree-nocache /dev/null "$yara_prog/vyr32c" "$tree" /ALL /R /T:1 /NOCACHE "/log=$results/tree-nocache.log" >/dev/null
stats "$results/runs.rows" tree-second tree-first tree-nocache
files=$(sed -n 's/^Files *: *\([0-9][0-9]*\)$/\1/p' "$results/tree-second.log")
bytes=$(( $(stat -c %s "$cache") + $( [[ -f "$cache-wal" ]] && stat -c %s "$cache-wal" || echo 0) ))
awk -v b="$bytes" -v f="$files" -v n="$tree_files" 'BEGIN {
  printf "cache on disk: %d bytes for %d files: %.1f bytes per file, %.1f MiB per 100,000 files\n", b, n, b / n, b / n * 100000 / 1048576
  printf "files counted by the second scan: %d\n", f
}'
awk -v n="$tree_files" '$1 == "tree-second" { cpu = $2 + $3; if (best == "" || cpu < best) best = cpu }
  END { printf "second scan: %.1f microseconds of CPU per file (start-up included)\n", best / n * 1e6 }' "$results/runs.rows"
echo "details: $results/"
