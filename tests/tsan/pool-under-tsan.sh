#!/bin/bash
# pool-under-tsan.sh PROGRAM_FOLDER: vyr32c with four threads over copies of the demo samples
# in nested folders, curing or deleting what it finds, then again reporting only (twice: the
# second run finds the clean files in the cache of clean files), under ThreadSanitizer. Exit 0
# when every run finds the infected files and ThreadSanitizer is silent.
set -euo pipefail
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for f in 0 1 2 3 4 5 6 7; do
  folder="$work/tree/folder$f/inner$((f % 3))"
  mkdir -p "$folder"
  for copy in 0 1 2; do
    for sample in "$program"/samples/*; do cp "$sample" "$folder/$copy-$(basename "$sample")"; done
  done
done
cp -r "$work/tree" "$work/report-only"
export XDG_CACHE_HOME="$work/cache"
# Files this new are not remembered: their times may still change.
sleep 3.2
status=0
"$program/vyr32c" "$work/tree" /ALL /R /CC /T:4 "/log=$work/cure.log" 2>"$work/cure.err" || status=$?
cat "$work/cure.err" >&2
# 1: something was found; anything else (66 is ThreadSanitizer's) fails.
[[ $status -eq 1 ]] || { echo "vyr32c exited with $status" >&2; exit 1; }
grep -q "Cured      : [1-9]" "$work/cure.log" || { echo "nothing was cured:" >&2; cat "$work/cure.log" >&2; exit 1; }
status=0
"$program/vyr32c" "$work/report-only" /ALL /R /T:4 "/log=$work/report.log" 2>"$work/report.err" || status=$?
cat "$work/report.err" >&2
[[ $status -eq 1 ]] || { echo "vyr32c exited with $status" >&2; exit 1; }
status=0
"$program/vyr32c" "$work/report-only" /ALL /R /T:4 "/log=$work/cached.log" 2>"$work/cached.err" || status=$?
cat "$work/cached.err" >&2
[[ $status -eq 1 ]] || { echo "vyr32c exited with $status" >&2; exit 1; }
[[ -s "$work/cache/vyr/clean-files.sqlite" ]] || { echo "no cache of clean files was written" >&2; exit 1; }
[[ $(grep -c infected "$work/cached.log") -eq $(grep -c infected "$work/report.log") ]] ||
  { echo "the run with the cache found other files:" >&2; cat "$work/cached.log" >&2; exit 1; }
# Then with a ClamAV database beside the bases: libclamav's one engine shared by the four
# threads, with its containers open, over ClamAV's test files too.
cp -r "$program" "$work/program"
program="$work/program"
mkdir -p "$program/bases/clamav"
echo "clamav_system_folder = none" >>"$program/bases/archive-limits.conf"
# The demo host's code and ClamAV's test program's code, as body signatures.
printf 'TSan.Demo:0:*:%s\nTSan.ClamCode:0:*:%s\n' \
  "$(head -c 48 "$program/samples/demo-host.exe" | od -An -tx1 | tr -d ' \n')" \
  "$(tail -c +65 /usr/share/clamav-testfiles/clam.exe | head -c 64 | od -An -tx1 | tr -d ' \n')" \
  >"$program/bases/clamav/tsan.ndb"
cp -r /usr/share/clamav-testfiles "$work/report-only/clamav-testfiles"
status=0
"$program/vyr32c" "$work/report-only" /ALL /AR /R /T:4 "/log=$work/clamav.log" 2>"$work/clamav.err" || status=$?
cat "$work/clamav.err" >&2
[[ $status -eq 1 ]] || { echo "vyr32c exited with $status" >&2; exit 1; }
clam_found=$(grep -c 'infected: TSan.ClamCode' "$work/clamav.log" || true)
[[ $clam_found -eq 44 ]] || { echo "libclamav found the test program in $clam_found of 44 files:" >&2; cat "$work/clamav.log" >&2; exit 1; }
echo "ok: $(grep -c infected "$work/cure.log"), $(grep -c infected "$work/report.log") and" \
     "$(grep -c infected "$work/clamav.log") lines of infected files"
