#!/usr/bin/env bash
# make bench: measures the engine (libmorvex.so, loaded by a host-like driver), the console scanner
# vyr32c, the yara and clamscan command-line tools, all single-threaded, with the same generated
# rules on the same generated corpus, and a warm `cat` of every file as the limit of reading; then
# runs the engine micro-benchmarks and the start-up benchmark. Times include loading the rules for
# every tool (each run is a fresh process): yara and clamscan compile them every time, the engine
# loads the compiled cache that its untimed first run wrote into bases/, as it does on every start
# after the first. The rules-only time is measured separately on an empty folder.
# Nothing here passes or fails on a time.
#
# Environment: VYR_BENCH_RUNS (timed runs per tool, default 5).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bin"
tools="$root/build/release/bench"
source "$root/bench/lib.sh"
data="$root/build/bench-data"
prog="$data/program"
results="$data/results"
runs="${VYR_BENCH_RUNS:-5}"

if [[ ! -f "$bin/libmorvex.so" ]]; then
  echo "bench: the engine $bin/libmorvex.so is missing; build it first (make build)." >&2
  exit 1
fi
if [[ ! -x "$bin/vyr32c" ]]; then
  echo "bench: the console scanner $bin/vyr32c is missing; build it first (make build)." >&2
  exit 1
fi
for tool in yara clamscan hyperfine; do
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
           vyr-bench-share vyr-bench-sched >/dev/null)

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
echo "archives: the corpus holds none; vyr32c runs with /AR (the engine opens archives it knows),"
echo "          clamscan unpacks archives by default, yara never does"

say "First pass (rules whose literals are looked for first; the rest run on every file)"
"$tools/vyr-bench-share" "$data/rules.yar" "$root/bases/default.yar"

# A program folder of its own: the engine, its two hosts and a bases/ with the generated rules
# only (the engine finds bases/ beside itself).
rm -rf "$prog" "$results"
mkdir -p "$prog/bases" "$results" "$data/empty"
bench_engine_settings "$prog/bases/archive-limits.conf"
cp "$bin/libmorvex.so" "$bin/vyr32c" "$tools/vyr-bench-scan" "$tools/vyr-bench-micro" "$prog/"
cp "$data/rules.yar" "$prog/bases/bench.yar"

corpus="$data/corpus"
ours=("$prog/vyr-bench-scan")
theirs=(yara -p 1 -r "$data/rules.yar")
# Only our signatures: with -d clamscan loads no other database. Its limits are raised so that
# it reads every file whole, as the others do; it exits 1 when it found something.
clam=(clamscan --no-summary --infected -r -d "$data/rules.ndb" --max-filesize=2000M --max-scansize=2000M)

# One untimed run of each: warms the page cache, samples the anonymous-memory peak, and keeps the
# detections for the comparison.
say "Untimed run of each tool (page cache, peak memory, detections)"
peak_ours=$("$tools/vyr-bench-peak" "$results/morvex.out" "${ours[@]}" "$corpus" || true)
echo "morvex: $peak_ours"
peak_yara=$("$tools/vyr-bench-peak" "$results/yara.out" "${theirs[@]}" "$corpus" 2>"$results/yara.err" || true)
echo "yara:   $peak_yara"
[[ -s "$results/yara.err" ]] && { echo "yara said:"; head -5 "$results/yara.err"; }
peak_console=$("$tools/vyr-bench-peak" "$results/vyr32c.out" "$prog/vyr32c" "$corpus" /ALL /AR /R /T:1 \
  "/log=$results/vyr32c.log" 2>"$results/vyr32c.err" || true)
echo "vyr32c: $peak_console"
peak_clam=$("$tools/vyr-bench-peak" "$results/clamscan.out" "${clam[@]}" "$corpus" 2>"$results/clamscan.err" || true)
echo "clamscan: $peak_clam"
[[ -s "$results/clamscan.err" ]] && { echo "clamscan said:"; head -5 "$results/clamscan.err"; }
peak_cat=$("$tools/vyr-bench-peak" /dev/null find "$corpus" -type f -exec cat {} + || true)
echo "cat:    $peak_cat"
for run in "$peak_ours" "$peak_yara" "$peak_cat"; do
  if [[ "$(field exit "$run")" != 0 ]]; then
    echo "bench: a tool failed (exit $(field exit "$run")); see $results/." >&2
    exit 1
  fi
done
# These two say "found something" with 1.
for run in "$peak_console" "$peak_clam"; do
  if [[ "$(field exit "$run")" != 0 && "$(field exit "$run")" != 1 ]]; then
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
grep $'\t - infected: ' "$results/vyr32c.log" | cut -f1 | sort -u >"$results/vyr32c.paths" || true
sed -n 's/: [^:]* FOUND$//p' "$results/clamscan.out" | sort -u >"$results/clamscan.paths"
found_console=$(wc -l <"$results/vyr32c.paths")
found_clam=$(wc -l <"$results/clamscan.paths")
files_console=$(sed -n 's/^Files *: \([0-9][0-9]*\)$/\1/p' "$results/vyr32c.log")

# Timed runs: hyperfine without a shell, a few runs of each, means from its JSON.
q() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
cmdline() { local out="" a; for a in "$@"; do out+="$(q "$a") "; done; printf '%s' "${out% }"; }
timed() {  # name, command...
  local name=$1; shift
  # -i: vyr32c and clamscan end with 1 when they found something.
  hyperfine -N -i --style basic --runs "$runs" --export-json "$results/$name.json" \
    --command-name "$name" "$(cmdline "$@")" >&2
  sed -n 's/^ *"mean": *\([0-9.e+-]*\),*$/\1/p' "$results/$name.json" | head -1
}
say "Timed runs ($runs each, rules loading included)"
t_ours=$(timed morvex "${ours[@]}" "$corpus")
t_yara=$(timed yara "${theirs[@]}" "$corpus")
t_console=$(timed vyr32c "$prog/vyr32c" "$corpus" /ALL /AR /R /T:1 "/log=$results/vyr32c-timed.log")
t_clam=$(timed clamscan "${clam[@]}" "$corpus")
t_cat=$(timed cat find "$corpus" -type f -exec cat {} +)
say "Rules loading alone (empty folder)"
s_ours=$(timed morvex-rules-only "${ours[@]}" "$data/empty")
s_yara=$(timed yara-rules-only "${theirs[@]}" "$data/empty")
s_console=$(timed vyr32c-rules-only "$prog/vyr32c" "$data/empty" /ALL /AR /R /T:1 "/log=$results/vyr32c-empty.log")
s_clam=$(timed clamscan-rules-only "${clam[@]}" "$data/empty")

cores=$(nproc)
say "Threads: vyr32c on one thread and on every core ($cores), yara -p 1 and -p $cores ($runs runs each, alternating)"
# Threads shorten the wall time, not the CPU time: here the wall time is what is compared, with
# the CPU time (user+sys) beside it.
: >"$results/threads.rows"
for ((i = 1; i <= runs; i++)); do
  for tool in "vyr32c-T1" "vyr32c-T$cores" "yara-p1" "yara-p$cores"; do
    case $tool in
      vyr32c-T*) cmd=("$prog/vyr32c" "$corpus" /ALL /AR /R "/T:${tool#vyr32c-T}" "/log=$results/$tool.log") ;;
      yara-p*) cmd=(yara -p "${tool#yara-p}" -r "$data/rules.yar" "$corpus") ;;
    esac
    line=$("$tools/vyr-bench-peak" "$results/$tool.out" "${cmd[@]}" 2>>"$results/$tool.err" || true)
    echo "$tool $(field wall_s "$line") $(field user_s "$line") $(field sys_s "$line") $(field exit "$line")" >>"$results/threads.rows"
  done
done
awk -v cores="$cores" '
  function stat(name, col,   n, i, j, t, v) {
    n = 0
    for (i = 1; i <= rows; i++) if (tool[i] == name) v[++n] = (col == "wall" ? wall[i] : cpu[i])
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    minimum[name, col] = v[1]
    median[name, col] = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { rows++; tool[rows] = $1; wall[rows] = $2; cpu[rows] = $3 + $4; if ($5 != 0 && $5 != 1) bad = bad " " $1 }
  END {
    split("vyr32c-T1 vyr32c-T" cores " yara-p1 yara-p" cores, names, " ")
    printf "%-14s %21s %21s\n", "", "wall s", "CPU s (user+sys)"
    printf "%-14s %10s %10s %10s %10s\n", "tool", "min", "median", "min", "median"
    for (k = 1; k <= 4; k++) {
      stat(names[k], "wall"); stat(names[k], "cpu")
      printf "%-14s %10.3f %10.3f %10.3f %10.3f\n", names[k], minimum[names[k], "wall"], median[names[k], "wall"], minimum[names[k], "cpu"], median[names[k], "cpu"]
    }
    printf "vyr32c on %d cores beside /T:1: %.2fx (min), %.2fx (median) less wall time\n", cores,
      minimum["vyr32c-T1", "wall"] / minimum["vyr32c-T" cores, "wall"], median["vyr32c-T1", "wall"] / median["vyr32c-T" cores, "wall"]
    printf "yara -p %d beside vyr32c on %d cores: %.2fx (min), %.2fx (median) the wall time\n", cores, cores,
      minimum["yara-p" cores, "wall"] / minimum["vyr32c-T" cores, "wall"], median["yara-p" cores, "wall"] / median["vyr32c-T" cores, "wall"]
    if (bad != "") printf "!!! failed runs:%s\n", bad
  }' "$results/threads.rows"
for tool in "vyr32c-T1" "vyr32c-T$cores"; do
  grep $'\t - infected: ' "$results/$tool.log" | cut -f1 | sort -u >"$results/$tool.paths" || true
done
if cmp -s "$results/vyr32c-T1.paths" "$results/vyr32c-T$cores.paths"; then
  echo "the same $(wc -l <"$results/vyr32c-T1.paths") infected files on one thread and on $cores"
else
  echo "!!! vyr32c flags other files on $cores threads than on one"
fi

say "Engine micro-benchmarks (ToolsScan through the C interface; ReadOnly = open, read, close)"
"$prog/vyr-bench-micro" --benchmark_out="$results/micro.json" --benchmark_out_format=json \
  "$data/samples"
echo "(a DEBUG warning above concerns the distribution's build of the Google Benchmark library)"

say "Engine start-up with 10,000 generated rules (cold: compile and write the cache; warm: verify and load it)"
"$tools/vyr-bench-startup" --benchmark_out="$results/startup.json" --benchmark_out_format=json

say "scheduler: one tick over a task file of 100 (and 1000) tasks"
if [[ -x "$tools/vyr-bench-sched" ]]; then
  "$tools/vyr-bench-sched"
else
  echo "bench: $tools/vyr-bench-sched is missing; configure the release build with -DVYR_BENCH=ON"
fi

say "One 4 GiB sparse file with the default bases: memory and CPU per file"
# The engine maps files of 64 MiB and more and gives the pages back as it goes; yara maps the file
# whole. peak anon: anonymous memory (the engine's own); peak RSS also counts the file's pages
# while they are mapped (page cache, given back to the system on demand).
big_runs="${VYR_BENCH_BIG_RUNS:-3}"
big_dir=$(mktemp -d "${TMPDIR:-/tmp}/vyr-bench-big.XXXXXX")
trap 'rm -rf "$big_dir"' EXIT
truncate -s 4G "$big_dir/sparse.bin"
big_prog="$data/program-default"
rm -rf "$big_prog"
mkdir -p "$big_prog"
cp "$bin/libmorvex.so" "$bin/vyr32c" "$big_prog/"
cp -r "$bin/bases" "$big_prog/bases"
bench_engine_settings "$big_prog/bases/archive-limits.conf"
rm -f "$big_prog/bases/compiled.cache"
# Writes the compiled cache, as the first start after an install does.
"$big_prog/vyr32c" "$data/empty" /ALL "/log=$results/big-warm.log" >/dev/null 2>&1 || true
cat "$big_dir/sparse.bin" >/dev/null  # page cache warm for both tools
: >"$results/big.rows"
for ((i = 1; i <= big_runs; i++)); do
  run=$("$tools/vyr-bench-peak" /dev/null "$big_prog/vyr32c" "$big_dir/sparse.bin" /ALL \
    "/log=$results/big-vyr32c.log" 2>>"$results/big.err" || true)
  echo "vyr32c  $run"
  echo "vyr32c $(field user_s "$run") $(field sys_s "$run") $(field maxrss_kib "$run") $(field peak_anon_kib "$run") $(field exit "$run")" >>"$results/big.rows"
  run=$("$tools/vyr-bench-peak" /dev/null yara -p 1 "$big_prog/bases/default.yar" \
    "$big_prog/bases/heuristic.yar" "$big_dir/sparse.bin" 2>>"$results/big.err" || true)
  echo "yara    $run"
  echo "yara $(field user_s "$run") $(field sys_s "$run") $(field maxrss_kib "$run") $(field peak_anon_kib "$run") $(field exit "$run")" >>"$results/big.rows"
done
rm -rf "$big_dir"
awk '
  function stats(name, key,   n, i, j, t, v) {
    n = 0
    for (i = 1; i <= rows; i++) if (tool[i] == name) v[++n] = value[i, key]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return sprintf("%10.2f %10.2f", v[1], n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2)
  }
  { rows++; tool[rows] = $1; value[rows, "cpu"] = $2 + $3; value[rows, "rss"] = $4 / 1024; value[rows, "anon"] = $5 / 1024
    if ($6 != 0) bad = bad " " $1 "(exit " $6 ")" }
  END {
    printf "%-8s %21s %21s %21s\n", "", "CPU s (user+sys)", "peak RSS MiB", "peak anon MiB"
    printf "%-8s %10s %10s %10s %10s %10s %10s\n", "tool", "min", "median", "min", "median", "min", "median"
    split("vyr32c yara", names, " ")
    for (k = 1; k <= 2; k++)
      printf "%-8s %s %s %s\n", names[k], stats(names[k], "cpu"), stats(names[k], "rss"), stats(names[k], "anon")
    if (bad != "") printf "!!! failed runs:%s (see big.err)\n", bad
  }' "$results/big.rows"
echo "($big_runs runs each, warm page cache; the file is 4 GiB of holes and matches no rule)"
grep -h "Slow to examine" "$results/big-vyr32c.log" || true

say "Summary"
# One row per tool: name files seconds peak_anon_kib threads infected rules_only_seconds
{
  echo "morvex $files_ours $t_ours $(field peak_anon_kib "$peak_ours") $(field threads "$peak_ours") $found_ours $s_ours"
  echo "vyr32c $files_console $t_console $(field peak_anon_kib "$peak_console") $(field threads "$peak_console") $found_console $s_console"
  echo "yara $files_count $t_yara $(field peak_anon_kib "$peak_yara") $(field threads "$peak_yara") $found_yara $s_yara"
  echo "clamscan $files_count $t_clam $(field peak_anon_kib "$peak_clam") $(field threads "$peak_clam") $found_clam $s_clam"
  echo "cat $files_count $t_cat $(field peak_anon_kib "$peak_cat") $(field threads "$peak_cat") - 0"
} >"$results/summary.rows"
awk -v bytes="$bytes_total" -v runs="$runs" '
  { name[NR] = $1; files[NR] = $2; t[NR] = $3; mem[NR] = $4; threads[NR] = $5; found[NR] = $6; load[NR] = $7; row[$1] = NR }
  function ratio(a, b) {
    printf "  %-8s / %-8s  speed %6.2fx   memory %6.2fx\n", a, b, t[row[b]] / t[row[a]], mem[row[a]] / mem[row[b]]
  }
  END {
    mb = bytes / 1e6
    printf "%-8s %7s %8s %9s %9s %8s %14s %9s %8s %12s\n", "tool", "files", "MB", "seconds", "files/s", "MB/s", "peak anon MiB", "infected", "threads", "rules load s"
    for (i = 1; i <= NR; i++)
      printf "%-8s %7d %8.1f %9.3f %9.0f %8.1f %14.1f %9s %8d %12.3f\n", name[i], files[i], mb, t[i], files[i] / t[i], mb / t[i], mem[i] / 1024, found[i], threads[i], load[i]
    printf "\nseconds: mean of %d runs, each a fresh process that loads its rules (rules load s: the same on an empty folder)\n", runs
    printf "scanning only (loading taken off):"
    for (i = 1; i <= NR; i++) if (t[i] > load[i]) printf " %s %.1f MB/s%s", name[i], mb / (t[i] - load[i]), i < NR ? "," : ""
    printf "\nratios (speed above 1: the first is faster; memory above 1: the first uses more):\n"
    ratio("morvex", "yara")
    ratio("vyr32c", "yara")
    ratio("vyr32c", "clamscan")
    ratio("vyr32c", "cat")
    printf "  (vyr32c / cat is the share of the read limit that vyr32c reaches)\n"
  }' "$results/summary.rows"
echo "(yara -p 1 scans on one thread beside its main thread; clamscan and vyr32c scan on their"
echo " main thread; morvex is the bare engine under a minimal driver, vyr32c the whole program"
echo " with its walk, file choice and log; cat reads every file whole, warm, and does nothing else)"
echo "infected: clamscan's signatures have no conditions, so it also counts the files that hold"
echo "  decoy strings (rule strings whose condition the file does not meet)"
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

if [[ "$found_console" != "$found_yara" || "$files_console" != "$files_count" ]]; then
  echo
  echo "!!! MISMATCH: vyr32c found $found_console infected in $files_console files," \
       "yara $found_yara in $files_count files"
  comm -23 "$results/vyr32c.paths" "$results/yara.paths" | head -5 | sed 's/^/!!!   vyr32c only: /'
  comm -13 "$results/vyr32c.paths" "$results/yara.paths" | head -5 | sed 's/^/!!!   yara only:   /'
fi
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
