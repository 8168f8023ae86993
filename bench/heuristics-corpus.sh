#!/usr/bin/env bash
# Scans a clean corpus (by default this machine's /usr/bin and /usr/lib) with the shipped bases in
# the three modes the scanner sends (2343 heuristics off, 2927 analyser, 4095 analyser and
# redundant scan) and lists every suspicious or infected file: on a clean corpus there must be
# none. With --costs it then measures what each heuristic rule group adds to the scan time:
# the default base alone, then the default base with one group, mode 4095, each the best of
# VYR_HEUR_RUNS passes (default 3). Single-threaded (one ToolsScan call at a time); times are
# the driver's wall and processor time of the scan, rules loading not included. On a shared
# machine compare the processor times. The first pass also fills the page cache; a corpus larger
# than the free memory is read from disk on every pass, which then dominates the times.
#
# Usage: bench/heuristics-corpus.sh [--costs] [FOLDER...]
# Environment: VYR_BIN (folder with libmorvex.so and bases/, default build/bin),
#              VYR_BENCH_TOOLS (folder with vyr-bench-scan, default build/release/bench).
# Exit status 1 when the corpus gave a finding. Nothing here passes or fails on a time.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${VYR_BIN:-$root/build/bin}"
tools="${VYR_BENCH_TOOLS:-$root/build/release/bench}"
source "$root/bench/lib.sh"
costs=0
if [[ "${1:-}" == "--costs" ]]; then costs=1; shift; fi
corpus=("$@")
[[ ${#corpus[@]} -gt 0 ]] || corpus=(/usr/bin /usr/lib)

for f in "$bin/libmorvex.so" "$bin/bases/default.yar" "$bin/bases/heuristic.yar" "$tools/vyr-bench-scan"; do
  if [[ ! -f "$f" ]]; then
    echo "heuristics-corpus: $f is missing; build the release first (make build)." >&2
    exit 1
  fi
done

work="$(mktemp -d /tmp/vyr-heur.XXXXXX)"
trap 'rm -rf "$work"' EXIT
prog="$work/program"
mkdir -p "$prog/bases"
bench_engine_settings "$prog/bases/archive-limits.conf"
cp "$bin/libmorvex.so" "$tools/vyr-bench-scan" "$prog/"

# scan LABEL MODE [RUNS]: passes over the corpus with whatever lies in $prog/bases now; shows the
# pass with the least processor time.
scan() {
  local label=$1 mode=$2 runs=${3:-1} out="$work/$1-$2.out" best="" summary run
  for ((run = 0; run < runs; ++run)); do
    "$prog/vyr-bench-scan" --mode "$mode" "${corpus[@]}" >"$out.$run"
    summary=$(grep '^# ' "$out.$run")
    if [[ -z $best ]] || awk -v a="$(field cpu_s "$summary")" -v b="$(field cpu_s "$best")" \
        'BEGIN { exit !(a < b) }'; then
      best=$summary
      mv "$out.$run" "$out"
    fi
  done
  printf '%-34s %6s %8s %8s %9s %9s %9s\n' "$label" "$mode" "$(field files "$best")" \
    "$(field suspicious "$best")" "$(field infected "$best")" "$(field scan_s "$best")" \
    "$(field cpu_s "$best")"
  grep -E $'^(suspicious|infected)\t' "$out" | sed 's/^/    /' || true
}
header() {
  printf '%-34s %6s %8s %8s %9s %9s %9s\n' "bases" "mode" "files" "suspic." "infected" "wall s" "cpu s"
}
runs="${VYR_HEUR_RUNS:-3}"

echo "corpus: ${corpus[*]} ($(du -sch "${corpus[@]}" 2>/dev/null | tail -1 | cut -f1))"
cp "$bin/bases/default.yar" "$bin/bases/heuristic.yar" "$prog/bases/"
header
for mode in 2343 2927 4095; do scan "shipped" "$mode"; done
findings=$(cat "$work"/shipped-*.out | grep -cE $'^(suspicious|infected)\t' || true)

if [[ $costs == 1 ]]; then
  # Rule groups: rule identifiers in heuristic.yar start with these prefixes.
  groups=(Heur_PE_ Heur_ELF64_EntryInWritable Heur_ELF32_ Heur_Script_DownloadExec
          Heur_PowerShell_ Heur_Autostart_ Heur_Variant_ Heur_ELF64_EntryInLast
          Heur_Script_EncodedExec)
  echo
  echo "cost of each rule group (default base plus the group, mode 4095, single-threaded," \
       "best of $runs):"
  header
  rm -f "$prog/bases/heuristic.yar"
  scan "default only" 4095 "$runs"
  for g in "${groups[@]}"; do
    # Each rule runs from its "rule" line to the next one; the header comment is left out.
    awk -v prefix="rule $g" '
      /^rule / { keep = index($0, prefix) == 1 }
      /^\/\/ -{5}/ { keep = 0 }
      keep' "$bin/bases/heuristic.yar" >"$prog/bases/heuristic.yar"
    scan "+ $g*" 4095 "$runs"
  done
  cp "$bin/bases/heuristic.yar" "$prog/bases/"
  scan "+ all of heuristic.yar" 4095 "$runs"
  scan "+ all of heuristic.yar" 2343 "$runs"
fi

if [[ $findings != 0 ]]; then
  echo "heuristics-corpus: $findings finding(s) on a corpus meant to be clean (listed above)." >&2
  exit 1
fi
echo "no findings on the corpus in any mode"
