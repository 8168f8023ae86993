#!/usr/bin/env bash
# What a cure costs in memory: the engine examines and then cures one infected file of each size
# (vyr-bench-cure, a Demo.Append body after random host bytes), sampled by vyr-bench-peak.
# Prints, per size, the minimum and median over the runs of the anonymous-memory peak, the
# resident-set peak (which also counts file pages the engine maps) and the processor time.
# Nothing here passes or fails on a figure.
#
# The engine maps the file and the cured copy and gives their pages back as it goes, so neither
# peak grows with the file.
#
# Environment: VYR_BENCH_RUNS (runs per size, default 5), VYR_CURE_SIZES (MiB, default "64 256"),
# VYR_BENCH_DIR (where the victims are written, default build/bench-data/cure), VYR_ENGINE
# (another libmorvex.so to measure instead of the one built, e.g. an older one side by side).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bin"
tools="$root/build/release/bench"
source "$root/bench/lib.sh"
data="${VYR_BENCH_DIR:-$root/build/bench-data/cure}"
runs="${VYR_BENCH_RUNS:-5}"
sizes="${VYR_CURE_SIZES:-64 256}"

if [[ ! -d "$root/build/release" ]]; then
  echo "cure-memory: configure the release tree first (make build, or cmake --preset release)." >&2
  exit 1
fi
(cd "$root" && cmake --build --preset release -j 2 --target morvex vyr-bench-peak vyr-bench-cure >/dev/null)

prog="$data/program"
rm -rf "$data"
mkdir -p "$prog/bases" "$data/victims"
bench_engine_settings "$prog/bases/archive-limits.conf"
cp "${VYR_ENGINE:-$bin/libmorvex.so}" "$prog/libmorvex.so"
cp "$tools/vyr-bench-cure" "$prog/"
cp "$root/bases/default.yar" "$prog/bases/"

field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
stats() { sort -g | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "min %s median %s", v[1], m}'; }

printf '%-8s %-36s %-36s %s\n' "size" "peak anon KiB" "peak RSS KiB" "user+sys s"
for size in $sizes; do
  anon=() rss=() cpu=()
  for ((run = 0; run < runs; ++run)); do
    line=$("$tools/vyr-bench-peak" "$data/cure.out" "$prog/vyr-bench-cure" "$size" "$data/victims")
    if [[ "$(field exit "$line")" != 0 ]]; then
      echo "cure-memory: the cure of $size MiB failed: $(cat "$data/cure.out")" >&2
      exit 1
    fi
    anon+=("$(field peak_anon_kib "$line")")
    rss+=("$(field maxrss_kib "$line")")
    cpu+=("$(awk -v u="$(field user_s "$line")" -v s="$(field sys_s "$line")" 'BEGIN {print u + s}')")
  done
  printf '%-8s %-36s %-36s %s\n' "${size}MiB" "$(printf '%s\n' "${anon[@]}" | stats)" \
    "$(printf '%s\n' "${rss[@]}" | stats)" "$(printf '%s\n' "${cpu[@]}" | stats)"
done
