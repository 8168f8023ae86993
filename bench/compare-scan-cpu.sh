#!/usr/bin/env bash
# bench/compare-scan-cpu.sh ENGINE_A.so ENGINE_B.so [RUNS] [FOLDER]
# Two builds of the engine side by side on the generated corpus, beside `yara -p 1`: the scan
# part of run-bench.sh only. The runs alternate (A, B, yara, A, B, yara, ...) so that the noise
# of a shared machine falls on all three alike; CPU time is user+sys of the whole process (rules
# loading included, from the compiled cache written by an untimed first run). Prints min and
# median per tool. FOLDER replaces the generated corpus (the generated rules stay). With
# VYR_COMPARE_BASE=mixed the mixed base and corpus of mixed-bench.sh are used instead (generate
# them with vyr-bench-mixed first). Needs the release build's bench tools (make build) and yara.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 ENGINE_A.so ENGINE_B.so [RUNS] [FOLDER]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
tools="$root/build/release/bench"
source "$root/bench/lib.sh"
data="$root/build/bench-data"
runs="${3:-7}"
corpus="${4:-$data/corpus}"
work=$(mktemp -d "${TMPDIR:-/tmp}/vyr-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [[ "${VYR_COMPARE_BASE:-}" == mixed ]]; then
  mapfile -t rules < <(find "$data/mixed/rules" -maxdepth 1 -name '*.yar' | sort)
  corpus="${4:-$data/mixed/corpus}"
else
  "$tools/vyr-bench-gen" "$data" >/dev/null
  rules=("$data/rules.yar")
fi
for side in a b; do
  mkdir -p "$work/$side/bases"
  bench_engine_settings "$work/$side/bases/archive-limits.conf"
  cp "$tools/vyr-bench-scan" "$work/$side/"
  cp "${rules[@]}" "$work/$side/bases/"
done
cp "$1" "$work/a/libmorvex.so"
cp "$2" "$work/b/libmorvex.so"

run() {  # name, output, command...
  local name=$1 out=$2 line; shift 2
  line=$("$tools/vyr-bench-peak" "$out" "$@")
  [[ "$(field exit "$line")" == 0 ]] || { echo "$name failed: $line" >&2; exit 1; }
  echo "$name $(field user_s "$line") $(field sys_s "$line")" >>"$work/rows"
}
# Untimed: writes each engine's compiled cache, warms the page cache, and checks that both
# engines find the same files.
for side in a b; do
  run warm "$work/$side.out" "$work/$side/vyr-bench-scan" "$corpus"
  grep $'^infected\t' "$work/$side.out" | cut -f2 | sort >"$work/$side.paths" || true
done
if ! cmp -s "$work/a.paths" "$work/b.paths"; then
  echo "the two engines found different files:" >&2
  diff "$work/a.paths" "$work/b.paths" >&2 || true
fi
: >"$work/rows"
for ((i = 1; i <= runs; i++)); do
  run A /dev/null "$work/a/vyr-bench-scan" "$corpus"
  run B /dev/null "$work/b/vyr-bench-scan" "$corpus"
  run yara /dev/null yara -p 1 -r "${rules[@]}" "$corpus"
done
awk -v runs="$runs" '
  { n[$1]++; v[$1, n[$1]] = $2 + $3 }
  function stats(name,   i, j, t, k, a) {
    k = n[name]
    for (i = 1; i <= k; i++) a[i] = v[name, i]
    for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return sprintf("%10.2f %10.2f", a[1], k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2)
  }
  END {
    printf "%-6s %10s %10s   (CPU s, user+sys, %d runs each, alternating)\n", "", "min", "median", runs
    split("A B yara", names, " ")
    for (i = 1; i <= 3; i++) printf "%-6s %s\n", names[i], stats(names[i])
  }' "$work/rows"
echo "A: $1"
echo "B: $2"
