#!/usr/bin/env bash
# make bench: measures the engine (libmorvex.so, loaded by a host-like driver) beside the yara
# command-line tool, both single-threaded, with the same generated rules on the same generated
# corpus, then runs the engine micro-benchmarks and the start-up benchmark. Times include loading
# the rules for both tools (each run is a fresh process): yara compiles them every time, the
# engine loads the compiled cache that its untimed first run wrote into bases/, as it does on
# every start after the first. The rules-only time is measured separately on an empty folder.
# Nothing here passes or fails on a time.
#
# Environment: VYR_BENCH_RUNS (timed runs per tool, default 5).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bin"
tools="$root/build/release/bench"
data="$root/build/bench-data"
prog="$data/program"
results="$data/results"
runs="${VYR_BENCH_RUNS:-5}"

say() { printf '\n== %s\n' "$*"; }

if [[ ! -f "$bin/libmorvex.so" ]]; then
  echo "bench: the engine $bin/libmorvex.so is missing; build it first (make build)." >&2
  exit 1
fi
for tool in yara hyperfine; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench: '$tool' is not installed; 'make bench' installs it (scripts/install-deps.sh bench)." >&2
    exit 1
  fi
done
if [[ ! -d "$root/build/release" ]]; then
  echo "bench: no release build in build/release; run 'make build' first." >&2
  exit 1
fi
# Up to date after make build; this only catches a build that skipped the benchmark tools.
(cd "$root" && cmake --build --preset release -j 2 \
  --target vyr-bench-gen vyr-bench-peak vyr-bench-scan vyr-bench-micro vyr-bench-startup \
           vyr-bench-share >/dev/null)

say "Benchmark data"
"$tools/vyr-bench-gen" "$data"
manifest() { sed -n "s/^$1=//p" "$data/manifest"; }
rules_count=$(manifest rules)
strings_count=$(manifest strings)
files_count=$(manifest files)
bytes_total=$(manifest bytes)
planted=$(manifest planted)
decoys=$(manifest decoys)
echo "corpus: $files_count files, $bytes_total bytes; base: $rules_count rules, $strings_count strings"
echo "planted: $planted infected files, $decoys files with rule strings that must not match"

say "First pass (rules whose literals are looked for first; the rest run on every file)"
"$tools/vyr-bench-share" "$data/rules.yar" "$root/bases/default.yar"

# A program folder of its own: the engine, its two hosts and a bases/ with the generated rules
# only (the engine finds bases/ beside itself).
rm -rf "$prog" "$results"
mkdir -p "$prog/bases" "$results" "$data/empty"
cp "$bin/libmorvex.so" "$tools/vyr-bench-scan" "$tools/vyr-bench-micro" "$prog/"
cp "$data/rules.yar" "$prog/bases/bench.yar"

corpus="$data/corpus"
ours=("$prog/vyr-bench-scan")
theirs=(yara -p 1 -r "$data/rules.yar")

# One untimed run of each: warms the page cache, samples the anonymous-memory peak, and keeps the
# detections for the comparison.
say "Untimed run of each tool (page cache, peak memory, detections)"
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
peak_ours=$("$tools/vyr-bench-peak" "$results/morvex.out" "${ours[@]}" "$corpus" || true)
echo "morvex: $peak_ours"
peak_yara=$("$tools/vyr-bench-peak" "$results/yara.out" "${theirs[@]}" "$corpus" 2>"$results/yara.err" || true)
echo "yara:   $peak_yara"
[[ -s "$results/yara.err" ]] && { echo "yara said:"; head -5 "$results/yara.err"; }
for run in "$peak_ours" "$peak_yara"; do
  if [[ "$(field exit "$run")" != 0 ]]; then
    echo "bench: a tool failed (exit $(field exit "$run")); see $results/." >&2
    exit 1
  fi
done

summary_ours=$(grep '^# ' "$results/morvex.out" || true)
echo "morvex driver: ${summary_ours#\# }"
grep $'^infected\t' "$results/morvex.out" | cut -f2 | sort -u >"$results/morvex.paths"
cut -d' ' -f2- "$results/yara.out" | sort -u >"$results/yara.paths"
found_ours=$(wc -l <"$results/morvex.paths")
found_yara=$(wc -l <"$results/yara.paths")
files_ours=$(field files "$summary_ours")

# Timed runs: hyperfine without a shell, a few runs of each, means from its JSON.
q() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
cmdline() { local out="" a; for a in "$@"; do out+="$(q "$a") "; done; printf '%s' "${out% }"; }
timed() {  # name, command...
  local name=$1; shift
  hyperfine -N --style basic --runs "$runs" --export-json "$results/$name.json" \
    --command-name "$name" "$(cmdline "$@")" >&2
  sed -n 's/^ *"mean": *\([0-9.e+-]*\),*$/\1/p' "$results/$name.json" | head -1
}
say "Timed runs ($runs each, rules loading included)"
t_ours=$(timed morvex "${ours[@]}" "$corpus")
t_yara=$(timed yara "${theirs[@]}" "$corpus")
say "Rules loading alone (empty folder)"
s_ours=$(timed morvex-rules-only "${ours[@]}" "$data/empty")
s_yara=$(timed yara-rules-only "${theirs[@]}" "$data/empty")

say "Engine micro-benchmarks (ToolsScan through the C interface; ReadOnly = open, read, close)"
"$prog/vyr-bench-micro" --benchmark_out="$results/micro.json" --benchmark_out_format=json \
  "$data/samples"
echo "(a DEBUG warning above concerns the distribution's build of the Google Benchmark library)"

say "Engine start-up with 10,000 generated rules (cold: compile and write the cache; warm: verify and load it)"
"$tools/vyr-bench-startup" --benchmark_out="$results/startup.json" --benchmark_out_format=json

say "Summary"
awk -v files_ours="$files_ours" -v bytes="$bytes_total" -v files="$files_count" \
    -v t_ours="$t_ours" -v t_yara="$t_yara" -v s_ours="$s_ours" -v s_yara="$s_yara" \
    -v m_ours="$(field peak_anon_kib "$peak_ours")" -v m_yara="$(field peak_anon_kib "$peak_yara")" \
    -v th_ours="$(field threads "$peak_ours")" -v th_yara="$(field threads "$peak_yara")" \
    -v f_ours="$found_ours" -v f_yara="$found_yara" -v runs="$runs" 'BEGIN {
  mb = bytes / 1e6
  printf "%-8s %7s %8s %9s %9s %8s %14s %9s %8s\n", "tool", "files", "MB", "seconds", "files/s", "MB/s", "peak anon MiB", "infected", "threads"
  printf "%-8s %7d %8.1f %9.3f %9.0f %8.1f %14.1f %9d %8d\n", "morvex", files_ours, mb, t_ours, files_ours / t_ours, mb / t_ours, m_ours / 1024, f_ours, th_ours
  printf "%-8s %7d %8.1f %9.3f %9.0f %8.1f %14.1f %9d %8d\n", "yara", files, mb, t_yara, files / t_yara, mb / t_yara, m_yara / 1024, f_yara, th_yara
  printf "\nseconds: mean of %d runs, each a fresh process that loads the rules; rules loading alone: morvex %.3f s, yara %.3f s\n", runs, s_ours, s_yara
  if (t_ours > s_ours && t_yara > s_yara)
    printf "scanning only (loading taken off): morvex %.1f MB/s, yara %.1f MB/s\n", mb / (t_ours - s_ours), mb / (t_yara - s_yara)
  printf "ratio (morvex / yara): speed %.2fx, memory %.2fx\n", t_yara / t_ours, m_ours / m_yara
}'
echo "(speed above 1 means morvex is faster; memory above 1 means morvex uses more;"
echo " yara -p 1 scans on one thread beside its main thread)"
echo
echo "micro-benchmarks, one file per call:"
echo "(longest hold: the longest time one call kept its caller without processing messages)"
awk -F': *' '
  function flush() {
    if (name != "") {
      printf "  %-22s %10.3f %s per call %10.1f MB/s", name, t, unit, bps / 1e6
      if (hold != "") printf "   longest hold %8.1f ms", hold
      printf "\n"
    }
    name = ""; hold = ""
  }
  /"name":/ { flush(); gsub(/[",]/, "", $2); sub(/\/(min_time|real_time).*/, "", $2); name = $2 }
  /"real_time":/ { gsub(/,/, "", $2); t = $2 }
  /"time_unit":/ { gsub(/[",]/, "", $2); unit = $2 }
  /"bytes_per_second":/ { gsub(/,/, "", $2); bps = $2 }
  /"hold_ms":/ { gsub(/,/, "", $2); hold = $2 }
  END { flush() }
' "$results/micro.json"

if [[ "$found_ours" != "$found_yara" || "$files_ours" != "$files_count" ]]; then
  echo
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
  echo "!!! MISMATCH: morvex found $found_ours infected in $files_ours files," \
       "yara $found_yara in $files_count files"
  echo "!!! only morvex: $(comm -23 "$results/morvex.paths" "$results/yara.paths" | wc -l)," \
       "only yara: $(comm -13 "$results/morvex.paths" "$results/yara.paths" | wc -l); first of each:"
  comm -23 "$results/morvex.paths" "$results/yara.paths" | head -5 | sed 's/^/!!!   morvex only: /'
  comm -13 "$results/morvex.paths" "$results/yara.paths" | head -5 | sed 's/^/!!!   yara only:   /'
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
else
  echo "detections agree: both found $found_ours infected files (the generator planted $planted)"
fi
echo "details: $results/"

say "scheduler: one tick over a task file of 100 (and 1000) tasks"
if [[ -x "$tools/vyr-bench-sched" ]]; then
  "$tools/vyr-bench-sched"
else
  echo "bench: $tools/vyr-bench-sched is missing; configure the release build with -DVYR_BENCH=ON"
fi
