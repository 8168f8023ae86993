#!/usr/bin/env bash
# make bench, sixth part: what the archive walk holds in memory per thread. vyr32c scans a folder
# of 8 gzip bombs (each 1 GiB of 'A', gzip -1, about 4.5 MiB: the walk unpacks about 450 MiB of
# each before the ratio limit ends it) on 1, 2 and 8 threads; runs alternate. Prints, per thread
# count, the peak resident set (getrusage) and the peak anonymous memory (sampled), minimum and
# median, beside the bound the engine keeps: threads x the walk's memory window (64 MiB) plus a
# fixed base. The bombs are made here, once, in build/bench-data/archive-memory.
# Nothing here passes or fails on a figure.
#
# Members that do not fit in the window go to unnamed temporary files in $TMPDIR: this bench
# points TMPDIR into its data folder, so their bytes go to the disk there, not into a tmpfs.
#
# Environment: VYR_ARCHIVE_RUNS (runs per thread count, default 3), VYR_ARCHIVE_THREADS (default
# "1 2 8").
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bin"
tools="$root/build/release/bench"
data="$root/build/bench-data/archive-memory"
results="$data/results"
runs="${VYR_ARCHIVE_RUNS:-3}"
threads="${VYR_ARCHIVE_THREADS:-1 2 8}"
window_mib=64

source "$root/bench/lib.sh"
need_built
(cd "$root" && cmake --build --preset release -j 2 --target vyr-bench-peak >/dev/null)

bombs="$data/bombs"
if [[ ! -f "$bombs/bomb8.gz" ]]; then
  rm -rf "$bombs"
  mkdir -p "$bombs"
  head -c $((1 << 30)) /dev/zero | tr '\0' A | gzip -1 >"$bombs/bomb1.gz"
  for i in 2 3 4 5 6 7 8; do cp "$bombs/bomb1.gz" "$bombs/bomb$i.gz"; done
fi
prog="$data/program"
rm -rf "$prog" "$results" "$data/tmp"
mkdir -p "$prog/bases" "$results" "$data/tmp"
cp "$bin/libmorvex.so" "$bin/vyr32c" "$prog/"
cp "$bin/bases/default.yar" "$prog/bases/"
bench_engine_settings "$prog/bases/archive-limits.conf"
export TMPDIR="$data/tmp"
echo "8 bombs of $(stat -c %s "$bombs/bomb1.gz") bytes, each 1 GiB of 'A' unpacked;" \
  "temporary files in $TMPDIR ($(stat -f -c %T "$TMPDIR"))"

# Writes the compiled cache, as the first start after an install does.
"$prog/vyr32c" "$data/tmp" /ALL "/log=$results/warm.log" >/dev/null 2>&1 || true
cat "$bombs"/*.gz >/dev/null
: >"$results/rows"
for ((i = 1; i <= runs; i++)); do
  for t in $threads; do
    line=$(run_peak "T$t" /dev/null "$prog/vyr32c" "$bombs" /ALL /AR "/T:$t" "/log=$results/T$t.log")
    echo "/T:$t $line"
    echo "T$t $(field maxrss_kib "$line") $(field peak_anon_kib "$line") $(field wall_s "$line") $(field exit "$line")" \
      >>"$results/rows"
  done
done
awk -v window="$window_mib" '
  function stats(name, col,   n, i, j, t, v) {
    n = 0
    for (i = 1; i <= rows; i++) if (tool[i] == name) v[++n] = value[i, col]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return sprintf("%9.1f %9.1f", v[1], n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2)
  }
  { rows++; tool[rows] = $1; value[rows, "rss"] = $2 / 1024; value[rows, "anon"] = $3 / 1024; value[rows, "wall"] = $4
    if (!($1 in seen)) { seen[$1] = 1; order[++names] = $1 }
    if ($5 != 0) bad = bad " " $1 "(exit " $5 ")" }
  END {
    printf "%-6s %19s %19s %19s %14s\n", "", "peak RSS MiB", "peak anon MiB", "wall s", "threads x window"
    printf "%-6s %9s %9s %9s %9s %9s %9s\n", "", "min", "median", "min", "median", "min", "median"
    for (k = 1; k <= names; k++) {
      n = order[k]; t = substr(n, 2)
      printf "/T:%-3s %s %s %s %10d MiB\n", t, stats(n, "rss"), stats(n, "anon"), stats(n, "wall"), t * window
    }
    if (bad != "") printf "!!! runs that did not end with 0:%s\n", bad
  }' "$results/rows"
for t in $threads; do
  notes=$(grep -c "(max_ratio)" "$results/T$t.log" || true)
  [[ "$notes" == 8 ]] || echo "!!! /T:$t: $notes of 8 bombs ended at the ratio limit (see $results/T$t.log)"
done
left=$(find "$TMPDIR" -mindepth 1 | wc -l)
[[ "$left" == 0 ]] || echo "!!! $left files left in $TMPDIR"
