#!/usr/bin/env bash
# How long Stop takes inside one object that libclamav is slow on: a 64 MiB file of zeros and
# eight body signatures whose parts libclamav follows at every place they could line up (about
# half a minute of processor time for the file). StopScan comes from the message pump SECONDS
# into the call (default 3), when the engine has read the file and libclamav is under way.
# Prints, per run, how long the call took to return after the stop. Nothing here passes or fails
# on a time.
#
# Environment: VYR_STOP_RUNS (runs, default 3), VYR_STOP_AFTER (SECONDS).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bin"
tools="$root/build/release/bench"
prog="$root/build/bench-data/clamav-stop-program"
runs="${VYR_STOP_RUNS:-3}"

source "$root/bench/lib.sh"
[[ -f "$bin/libmorvex.so" ]] || { echo "bench: $bin/libmorvex.so is missing; build it first (make build)." >&2; exit 1; }
(cd "$root" && cmake --build --preset release -j 2 --target vyr-bench-clamstop >/dev/null)

rm -rf "$prog"
mkdir -p "$prog/bases/clamav"
bench_engine_settings "$prog/bases/archive-limits.conf"
awk 'BEGIN { for (i = 0; i < 8; i++)
  printf "VyrBench.SlowOnZeros%d:0:*:0000{10-20}0000{10-20}0000{10-20}0000%02x\n", i, 65 + i }' \
  >"$prog/bases/clamav/slow.ndb"
cp "$bin/libmorvex.so" "$tools/vyr-bench-clamstop" "$prog/"
truncate -s 64M "$prog/zeros.bin"

say "Stop inside one 64 MiB object that libclamav is slow on, $runs runs"
for ((run = 1; run <= runs; run++)); do
  "$prog/vyr-bench-clamstop" "$prog/zeros.bin" "${VYR_STOP_AFTER:-3}"
done
