#!/usr/bin/env bash
# make bench, second part: the engine beside yara on a base with the mix of public YARA
# collections (about 5,000 rules in files of one family each: module-only PE rules with a
# certificate blocklist, import hashes, `or` with a string-less side, `not`, regular expressions,
# xor/base64/wide/nocase strings, count and offset arithmetic, generic rules whose literals most
# files hold, entropy/header/size checks, elf rules, ordinary string rules) over real ELF files,
# generated PE programs and text files. Prints:
#   - the equivalence check (vyr-bench-equivalence): where the first pass rules a file out, the
#     rules that run there find exactly what plain libyara finds with every rule;
#   - the scan: CPU time (user+sys) of vyr32c /ALL /R, of the engine driver vyr-bench-scan and of
#     yara -p 1 -r with the same rules, runs alternating, minimum and median, the ratios, and
#     whether the flagged files are the same (the difference when they are not);
#   - the cold start (no compiled cache), the warm start and yarac on the same files;
#   - where the engine's cold start goes, step by step (vyr-bench-coldstart), and the hottest
#     functions under perf when perf can sample here.
# Nothing here passes or fails on a time.
#
# Environment: VYR_MIXED_RUNS (timed scan runs per tool, default 3), VYR_COLD_RUNS (cold and
# warm starts, default 3).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bin"
tools="$root/build/release/bench"
data="$root/build/bench-data/mixed"
prog="$root/build/bench-data/mixed-program"
results="$root/build/bench-data/mixed-results"
runs="${VYR_MIXED_RUNS:-3}"
cold_runs="${VYR_COLD_RUNS:-3}"

source "$root/bench/lib.sh"
need_built
for tool in yara yarac; do
  command -v "$tool" >/dev/null || { echo "bench: '$tool' is not installed (scripts/install-deps.sh bench)." >&2; exit 1; }
done
(cd "$root" && cmake --build --preset release -j 2 \
  --target vyr-bench-mixed vyr-bench-peak vyr-bench-scan vyr-bench-coldstart vyr-bench-equivalence >/dev/null)

say "Mixed benchmark data"
"$tools/vyr-bench-mixed" "$data"
manifest() { sed -n "s/^$1=//p" "$data/manifest"; }
echo "base: $(manifest rules) rules in $(manifest rule_files) files:" \
     "$(sed -n 's/^rules\.\(.*\)=\(.*\)/\1 \2/p' "$data/manifest" | paste -sd, | sed 's/,/, /g')"
echo "corpus: $(manifest files) files ($(manifest elf) ELF copied from /usr/bin and /usr/lib," \
     "$(manifest pe) PE, $(manifest text) text), $(manifest bytes) bytes;" \
     "$(manifest planted) with a planted match"

mapfile -t rule_files < <(find "$data/rules" -maxdepth 1 -name '*.yar' | sort)
rm -rf "$prog" "$results"
mkdir -p "$prog/bases" "$results" "$results/empty"
bench_engine_settings "$prog/bases/archive-limits.conf"
cp "$bin/libmorvex.so" "$bin/vyr32c" "$tools/vyr-bench-scan" "$prog/"
cp "${rule_files[@]}" "$prog/bases/"
corpus="$data/corpus"
# Every rule must compile with the installed libyara, or the comparison means nothing.
if ! yarac "${rule_files[@]}" "$results/compiled.yarc" 2>"$results/yarac.err"; then
  echo "bench: yarac refuses the mixed base:" >&2
  grep -v 'may slow down scanning' "$results/yarac.err" | sed -n '1,10p' >&2
  exit 1
fi

stats() {  # rows file, names...: CPU min and median of each, and the ratios to the first
  awk -v names="$*" '
    function sorted(name,   n, i, j, t) {
      n = 0
      for (i = 1; i <= rows; i++) if (tool[i] == name) v[++n] = cpu[i]
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n
    }
    { rows++; tool[rows] = $1; cpu[rows] = $2 + $3; anon[rows] = $4; if ($5 != 0 && $5 != 1) bad = bad " " $1 "(exit " $5 ")" }
    END {
      k = split(names, list, " ")
      printf "%-34s %6s %10s %10s\n", "", "runs", "CPU min", "CPU median"
      for (i = 2; i <= k; i++) {
        n = sorted(list[i]); if (n == 0) continue
        lo[i] = v[1]; med[i] = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        printf "%-34s %6d %9.2fs %9.2fs\n", list[i], n, lo[i], med[i]
      }
      for (i = 2; i <= k; i++) if (list[i] != list[k] && lo[i] > 0)
        printf "ratio %s / %s: min %.2fx, median %.2fx (above 1: %s uses more CPU)\n", list[k], list[i],
               lo[k] / lo[i], med[k] / med[i], list[k]
      if (bad != "") printf "!!! failed runs:%s\n", bad
    }' "$1"
}

say "Untimed run of each (writes the engine's compiled cache, warms the page cache, keeps the detections)"
echo "vyr32c:         $(run_peak warmup-vyr32c "$results/vyr32c.out" "$prog/vyr32c" "$corpus" /ALL /R "/log=$results/vyr32c.log")"
echo "vyr-bench-scan: $(run_peak warmup-driver "$results/driver.out" "$prog/vyr-bench-scan" "$corpus")"
echo "yara:           $(run_peak warmup-yara "$results/yara.out" yara -p 1 -r "${rule_files[@]}" "$corpus")"
grep -v 'may slow down scanning' "$results/warmup-yara.err" | sed -n '1,5p' || true
echo "(yara warns that $(grep -c 'may slow down scanning' "$results/warmup-yara.err" || true) strings may slow down scanning," \
     "as it does on public collections)"
: >"$results/runs.rows"

rel() { sed "s|^$corpus/||" | sort -u; }
grep $'\t - infected: ' "$results/vyr32c.log" | cut -f1 | rel >"$results/vyr32c.paths" || true
grep $'^infected\t' "$results/driver.out" | cut -f2 | rel >"$results/driver.paths" || true
cut -d' ' -f2- "$results/yara.out" | rel >"$results/yara.paths"
awk '{ print $2 "\t" $1 }' "$results/yara.out" | sed "s|^$corpus/||" | sort -u >"$results/yara.pairs"
sort -u "$data/expected" >"$results/expected.pairs"
cut -f1 "$results/expected.pairs" | sort -u >"$results/expected.paths"

say "Flagged files"
missing=$(comm -13 "$results/yara.pairs" "$results/expected.pairs" | wc -l)
extra_pairs=$(comm -23 "$results/yara.pairs" "$results/expected.pairs" | wc -l)
echo "planted: $(wc -l <"$results/expected.pairs") matches in $(wc -l <"$results/expected.paths") files;" \
     "yara finds $((  $(wc -l <"$results/expected.pairs") - missing )) of them and $extra_pairs other matches" \
     "(a file planted for one rule may meet another with the same strings)"
comm -13 "$results/yara.pairs" "$results/expected.pairs" | sed -n '1,5p' | sed 's/^/!!! planted, yara does not find: /'
comm -13 "$results/expected.paths" "$results/yara.paths" | sed -n '1,5p' | sed 's/^/!!! yara flags a file nothing was planted in: /'
echo "flagged files: yara $(wc -l <"$results/yara.paths"), vyr32c $(wc -l <"$results/vyr32c.paths")," \
     "vyr-bench-scan $(wc -l <"$results/driver.paths")"
for tool in vyr32c driver; do
  if cmp -s "$results/$tool.paths" "$results/yara.paths"; then
    echo "$tool: the same flagged files as yara"
  else
    echo "!!! $tool and yara flag different files:" \
         "only $tool $(comm -23 "$results/$tool.paths" "$results/yara.paths" | wc -l)," \
         "only yara $(comm -13 "$results/$tool.paths" "$results/yara.paths" | wc -l); first of each:"
    comm -23 "$results/$tool.paths" "$results/yara.paths" | sed -n '1,10p' | sed "s/^/!!!   only $tool: /"
    comm -13 "$results/$tool.paths" "$results/yara.paths" | sed -n '1,10p' | sed "s/^/!!!   only yara: /"
    # Which rules yara names for the files the engine missed: the finding, by rule kind.
    comm -13 "$results/$tool.paths" "$results/yara.paths" >"$results/$tool.missed"
    if [[ -s "$results/$tool.missed" ]]; then
      echo "!!!   rules yara names on the files only it flags, by kind:" \
           "$(awk -F'\t' 'NR == FNR { m[$1] = 1; next } ($1 in m) { sub(/_[0-9]+$/, "", $2); print $2 }' \
               "$results/$tool.missed" "$results/yara.pairs" | sort | uniq -c | sort -rn | awk '{ printf "%s %s, ", $2, $1 }')"
    fi
  fi
done

say "Equivalence: plain libyara (every rule, no fast mode) beside the first pass, file by file"
"$tools/vyr-bench-equivalence" "$prog/bases" "$corpus" | sed -n '1,20p;$p' | awk '!seen[$0]++' || echo "!!! the first pass changes what libyara finds"

say "Scan: CPU time, $runs runs each, alternating (each run a fresh process with its rules loading)"
echo "(vyr32c and the driver load the compiled cache written above; yara compiles the rules every run)"
for ((i = 1; i <= runs; i++)); do
  run_peak vyr32c /dev/null "$prog/vyr32c" "$corpus" /ALL /R "/log=$results/vyr32c-timed.log" >/dev/null
  run_peak vyr-bench-scan /dev/null "$prog/vyr-bench-scan" "$corpus" >/dev/null
  run_peak yara /dev/null yara -p 1 -r "${rule_files[@]}" "$corpus" >/dev/null
done
cp "$results/runs.rows" "$results/scan.rows"
stats "$results/scan.rows" vyr32c vyr-bench-scan yara

say "Start-up: cold (no compiled cache), warm (cache there) and yarac, $cold_runs runs each"
: >"$results/runs.rows"
for ((i = 1; i <= cold_runs; i++)); do
  rm -f "$prog/bases/compiled.cache" "$prog/bases/compiled.cache.sum"
  run_peak "vyr32c-cold" /dev/null "$prog/vyr32c" "$results/empty" /ALL "/log=$results/cold.log" >/dev/null
  run_peak "vyr32c-warm" /dev/null "$prog/vyr32c" "$results/empty" /ALL "/log=$results/warm.log" >/dev/null
  run_peak yarac /dev/null yarac "${rule_files[@]}" "$results/compiled.yarc" >/dev/null
done
cp "$results/runs.rows" "$results/start.rows"
stats "$results/start.rows" vyr32c-cold vyr32c-warm yarac
echo "(vyr32c on an empty folder: the whole program's start and end; cache $(du -h "$prog/bases/compiled.cache" | cut -f1)," \
     "yarac's output $(du -h "$results/compiled.yarc" | cut -f1))"

say "Where the engine's cold start goes (vyr-bench-coldstart: the engine's own steps timed, each pass a process of its own)"
"$tools/vyr-bench-coldstart" --runs "$cold_runs" "$prog/bases"
if perf record -q -e cpu-clock -o /dev/null true >/dev/null 2>&1; then
  say "The cold start of vyr32c under perf (cpu-clock samples; share of the samples in each function and what it calls)"
  rm -f "$prog/bases/compiled.cache" "$prog/bases/compiled.cache.sum"
  perf record -q -e cpu-clock -F 199 --call-graph dwarf,16384 -o "$results/cold.perf" \
    "$prog/vyr32c" "$results/empty" /ALL "/log=$results/cold-perf.log" >/dev/null 2>&1 || true
  perf report -i "$results/cold.perf" --children --sort symbol -g none --stdio 2>/dev/null >"$results/cold-perf.txt" || true
  grep -E 'morvex::|CompilesAlone|CompileTogether|AddFirstPass|yr_compiler|yr_rules|hs_compile|memset|exc_page_fault' \
    "$results/cold-perf.txt" | sed -n '1,25p' | cut -c1-110
  echo "(inclusive share, self share, function; perf report -i $results/cold.perf for the call chains)"
else
  echo "(perf cannot sample here; the step timings above stand alone)"
fi
echo "details: $results/"
