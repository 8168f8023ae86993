#!/usr/bin/env bash
# make bench, fourth part: the engine with ClamAV databases beside clamscan. Both get the same
# generated database (rules.ndb: the generated base's strings as body signatures, and rules.hdb:
# the MD5 digests of every tenth corpus file and 2,000 made-up ones), the same limits and the same
# corpus, single-threaded; runs alternate. Prints the CPU time (user+sys) of each, minimum and
# median, the ratio, the peak anonymous memory, and whether both flag the same files. Then the
# start-up on an empty folder, with and without a ClamAV database.
# Nothing here passes or fails on a time.
#
# Environment: VYR_CLAM_RUNS (timed runs per tool, default 3).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bin"
tools="$root/build/release/bench"
data="$root/build/bench-data"
prog="$data/clamav-program"
yara_prog="$data/clamav-program-yara-only"
results="$data/clamav-results"
runs="${VYR_CLAM_RUNS:-3}"

source "$root/bench/lib.sh"
need_built
command -v clamscan >/dev/null || { echo "bench: clamscan is not installed (scripts/install-deps.sh bench)." >&2; exit 1; }
(cd "$root" && cmake --build --preset release -j 2 --target vyr-bench-gen vyr-bench-peak >/dev/null)
"$tools/vyr-bench-gen" "$data" >/dev/null
corpus="$data/corpus"

rm -rf "$prog" "$yara_prog" "$results"
mkdir -p "$prog/bases/clamav" "$yara_prog/bases" "$results" "$data/empty"
# The engine's default limits, given to clamscan as they are to libclamav: the engine's depth
# counts archives, libclamav's recursion every layer (2 x 8 + 1).
limits=(--max-filesize=512M --max-scansize=512M --max-recursion=17 --max-files=10000 --max-scantime=120000)
cat >"$prog/bases/archive-limits.conf" <<'CONF'
max_unpacked_mb = 512
max_members = 10000
max_depth = 8
max_seconds = 120
clamav_system_folder = none
clean_file_cache = off
CONF
cp "$data/rules.ndb" "$prog/bases/clamav/bench.ndb"
{
  find "$corpus" -type f | sort | awk 'NR % 10 == 1' | while read -r f; do
    printf '%s:%s:Bench.Hash.%s\n' "$(md5sum <"$f" | cut -d' ' -f1)" "$(stat -c %s "$f")" "$(basename "$f")"
  done
  awk 'BEGIN { srand(7); for (i = 0; i < 2000; i++) { h = ""
         for (j = 0; j < 32; j++) h = h substr("0123456789abcdef", int(rand() * 16) + 1, 1)
         print h ":" 1000 + i ":Bench.Hash.Filler" i } }'
} >"$prog/bases/clamav/bench.hdb"
cp "$bin/libmorvex.so" "$bin/vyr32c" "$prog/"
# The same program with the generated YARA base instead: the engine without libclamav.
cp "$bin/libmorvex.so" "$bin/vyr32c" "$yara_prog/"
cp "$data/rules.yar" "$yara_prog/bases/bench.yar"
grep -v -e clamav_system_folder -e clean_file_cache "$prog/bases/archive-limits.conf" >"$yara_prog/bases/archive-limits.conf"
bench_engine_settings "$yara_prog/bases/archive-limits.conf"
echo "database: $(wc -l <"$prog/bases/clamav/bench.ndb") body signatures (.ndb)," \
     "$(wc -l <"$prog/bases/clamav/bench.hdb") hash signatures (.hdb)"
echo "corpus: $(find "$corpus" -type f | wc -l) files, $(du -sh "$corpus" | cut -f1)"

clam=(clamscan --no-summary --infected -r -d "$prog/bases/clamav" "${limits[@]}")
say "Untimed run of each (page cache, detections)"
: >"$results/runs.rows"
run_peak warmup-vyr32c "$results/vyr32c.out" "$prog/vyr32c" "$corpus" /ALL /AR /R /T:1 "/log=$results/vyr32c.log" >/dev/null
run_peak warmup-clamscan "$results/clamscan.out" "${clam[@]}" "$corpus" >/dev/null
[[ -s "$results/warmup-clamscan.err" ]] && { echo "clamscan said:"; head -5 "$results/warmup-clamscan.err"; }
grep $'\t - infected: ' "$results/vyr32c.log" | cut -f1 | sort -u >"$results/vyr32c.paths" || true
sed -n 's/: [^:]* FOUND$//p' "$results/clamscan.out" | sort -u >"$results/clamscan.paths"
echo "flagged files: vyr32c $(wc -l <"$results/vyr32c.paths"), clamscan $(wc -l <"$results/clamscan.paths")"
if cmp -s "$results/vyr32c.paths" "$results/clamscan.paths"; then
  echo "vyr32c: the same flagged files as clamscan"
else
  echo "!!! vyr32c and clamscan flag different files: only vyr32c" \
       "$(comm -23 "$results/vyr32c.paths" "$results/clamscan.paths" | wc -l)," \
       "only clamscan $(comm -13 "$results/vyr32c.paths" "$results/clamscan.paths" | wc -l); first of each:"
  comm -23 "$results/vyr32c.paths" "$results/clamscan.paths" | sed -n '1,5p' | sed 's/^/!!!   only vyr32c: /'
  comm -13 "$results/vyr32c.paths" "$results/clamscan.paths" | sed -n '1,5p' | sed 's/^/!!!   only clamscan: /'
fi

say "Scan with the ClamAV database: CPU and peak memory, $runs runs each, alternating (database loading included)"
: >"$results/runs.rows"
for ((i = 1; i <= runs; i++)); do
  run_peak vyr32c /dev/null "$prog/vyr32c" "$corpus" /ALL /AR /R /T:1 "/log=$results/vyr32c-timed.log" >/dev/null
  run_peak clamscan /dev/null "${clam[@]}" "$corpus" >/dev/null
done
cp "$results/runs.rows" "$results/scan.rows"
stats "$results/scan.rows" vyr32c clamscan

say "Archives: the same files packed (tar.gz, tar.xz, zip), vyr32c /AR beside clamscan, $runs runs each"
# Both open every archive: the engine with libarchive's walk and libclamav's containers, clamscan
# with libclamav's.
archives="$data/clamav-archives"
if [[ ! -f "$archives/.complete" ]]; then
  rm -rf "$archives"
  mkdir -p "$archives"
  mapfile -t files < <(cd "$corpus" && find . -type f | sort)
  for ((i = 0; i < ${#files[@]}; i += 25)); do
    group=("${files[@]:i:25}")
    case $(( (i / 25) % 3 )) in
      0) (cd "$corpus" && tar czf "$archives/pack$i.tar.gz" "${group[@]}") ;;
      1) (cd "$corpus" && tar cJf "$archives/pack$i.tar.xz" "${group[@]}") ;;
      2) if command -v python3 >/dev/null; then
           (cd "$corpus" && python3 -m zipfile -c "$archives/pack$i.zip" "${group[@]}")
         else
           (cd "$corpus" && tar czf "$archives/pack$i.tar.gz" "${group[@]}")
         fi ;;
    esac
  done
  touch "$archives/.complete"
fi
echo "archives: $(find "$archives" -type f -name 'pack*' | wc -l) files, $(du -sh "$archives" | cut -f1)"
: >"$results/runs.rows"
for ((i = 1; i <= runs; i++)); do
  run_peak vyr32c-archives /dev/null "$prog/vyr32c" "$archives" /ALL /AR /R /T:1 "/log=$results/archives.log" >/dev/null
  run_peak clamscan-archives "$results/clamscan-archives.out" "${clam[@]}" "$archives" >/dev/null
done
cp "$results/runs.rows" "$results/archives.rows"
stats "$results/archives.rows" vyr32c-archives clamscan-archives
grep -c $'\t - infected: ' "$results/archives.log" | sed 's/^/archive lines flagged by vyr32c: /' || true
grep -c ' FOUND$' "$results/clamscan-archives.out" | sed 's/^/archives flagged by clamscan: /' || true

say "Start-up on an empty folder: with the ClamAV database, with the YARA base only, clamscan ($runs runs each)"
: >"$results/runs.rows"
for ((i = 1; i <= runs; i++)); do
  run_peak vyr32c-clamav /dev/null "$prog/vyr32c" "$data/empty" /ALL /T:1 "/log=$results/empty.log" >/dev/null
  run_peak vyr32c-yara-only /dev/null "$yara_prog/vyr32c" "$data/empty" /ALL /T:1 "/log=$results/empty-yara.log" >/dev/null
  run_peak clamscan /dev/null "${clam[@]}" "$data/empty" >/dev/null
done
cp "$results/runs.rows" "$results/start.rows"
stats "$results/start.rows" vyr32c-clamav vyr32c-yara-only clamscan
echo "details: $results/"
