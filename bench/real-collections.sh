#!/usr/bin/env bash
# make bench, first part: the engine beside yara on real public YARA rule collections over real
# files. A collection is a folder of .yar/.yara files; those that yarac compiles alone
# (`yarac -w FILE out` exits 0) go into a program folder's bases/ and, compiled once with yarac,
# to yara. The corpus: PE programs of Debian's wine64, ELF programs of /usr/bin, the /usr/share/doc
# tree and Python's top-level modules (built once into build/bench-data/real-corpus).
# Prints for each collection:
#   - the scan: CPU time (user+sys) and peak anonymous memory of vyr32c /ALL /R /H0 /T:1 /NOCACHE
#     (its compiled cache written by an untimed run before) beside yara -p 1 and yara -p 2 with the
#     compiled rules, runs alternating, minimum and median, and the ratios; and what of it is
#     starting and ending (the same commands on an empty folder);
#   - the files one of them flags and the other does not;
#   - how many times the engine runs libyara over a file (vyr32c under libvyr-bench-scancount.so);
#   - the equivalence check (vyr-bench-equivalence): the rules that run after the first pass find
#     exactly what plain libyara finds with every rule.
# Nothing here passes or fails on a time.
#
# Collections: every folder of ../shared/rules/ beside the repository, and the folders named in
# VYR_RULE_COLLECTIONS (colon-separated). With none, one line says the part is skipped.
# Environment: VYR_REAL_RUNS (timed runs per tool, default 3); VYR_REAL_ONLY (colon-separated
# collection folder names to keep, e.g. reversinglabs); VYR_REAL_CORPUS (a folder to scan instead
# of the built corpus); VYR_REAL_CORPUS_SCALE (N keeps one file in N of each part of the built
# corpus, default 1); VYR_REAL_EQUIVALENCE=0 skips the equivalence check.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bin"
tools="$root/build/release/bench"
data="$root/build/bench-data"
runs="${VYR_REAL_RUNS:-3}"
scale="${VYR_REAL_CORPUS_SCALE:-1}"
wine_pe=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows

source "$root/bench/lib.sh"

[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "bench: VYR_REAL_RUNS must be a positive number." >&2; exit 1; }
[[ "$scale" =~ ^[1-9][0-9]*$ ]] || { echo "bench: VYR_REAL_CORPUS_SCALE must be a positive number." >&2; exit 1; }

# The collections: folder names are the labels, so two folders of one name keep the first.
declare -a collections=()
declare -A seen=()
add_collection() {
  local folder=${1%/} name
  [[ -d "$folder" ]] || { echo "bench: VYR_RULE_COLLECTIONS names '$folder', which is not a folder; left out." >&2; return; }
  name=$(basename -- "$folder")
  [[ -z "${seen[$name]:-}" ]] || return 0
  if [[ -n "${VYR_REAL_ONLY:-}" && ":$VYR_REAL_ONLY:" != *":$name:"* ]]; then return 0; fi
  seen[$name]=1
  collections+=("$folder")
}
if [[ -d "$root/../shared/rules" ]]; then
  for folder in "$root"/../shared/rules/*/; do [[ -d "$folder" ]] && add_collection "$folder"; done
fi
if [[ -n "${VYR_RULE_COLLECTIONS:-}" ]]; then
  IFS=: read -r -a named <<<"$VYR_RULE_COLLECTIONS"
  for folder in "${named[@]}"; do [[ -n "$folder" ]] && add_collection "$folder"; done
fi
if ((${#collections[@]} == 0)); then
  say "Real rule collections: skipped"
  if ((${#seen[@]} == 0)) && [[ -n "${VYR_REAL_ONLY:-}" ]] && { [[ -d "$root/../shared/rules" ]] || [[ -n "${VYR_RULE_COLLECTIONS:-}" ]]; }; then
    echo "(VYR_REAL_ONLY=$VYR_REAL_ONLY keeps none of the collections found)"
  else
    echo "(no rule collection: ../shared/rules/ is not beside the repository and VYR_RULE_COLLECTIONS" \
         "names no folder; set VYR_RULE_COLLECTIONS=DIR[:DIR...] to folders of .yar/.yara files)"
  fi
  exit 0
fi

need_built
for tool in yara yarac; do
  command -v "$tool" >/dev/null || { echo "bench: '$tool' is not installed (scripts/install-deps.sh bench)." >&2; exit 1; }
done
(cd "$root" && cmake --build --preset release -j 2 \
  --target vyr-bench-peak vyr-bench-equivalence vyr-bench-scancount >/dev/null)

# --- The corpus ------------------------------------------------------------------------------
# Every part is chosen the same way on every run (sorted names, a fixed step), and the corpus is
# kept once complete.
every() { awk -v step="$1" '(NR - 1) % step == 0'; }  # the 1st, (step+1)th, ... line
every_nul() {  # the same over NUL-terminated names
  local n=0 name
  while IFS= read -r -d '' name; do
    ((n++ % $1 == 0)) && printf '%s\0' "$name"
  done
  return 0
}
starts_with() {  # magic (as printf reads it), then paths on standard input: those whose bytes begin so
  local magic size path head
  magic=$(printf "$1" | od -An -tx1 | tr -d ' \n')
  size=$(( ${#magic} / 2 ))
  while IFS= read -r path; do
    head=$(head -c "$size" -- "$path" 2>/dev/null | od -An -tx1 | tr -d ' \n')
    [[ "$head" == "$magic" ]] && printf '%s\n' "$path"
  done
  return 0
}
build_corpus() {
  local corpus=$1 list
  rm -rf "$corpus"
  mkdir -p "$corpus/pe" "$corpus/elf" "$corpus/doc" "$corpus/python"
  list=$(mktemp)
  if [[ -d "$wine_pe" ]]; then
    find "$wine_pe" -maxdepth 1 -type f | LC_ALL=C sort | starts_with 'MZ' | every $((3 * scale)) >"$list"
    xargs -d '\n' -r cp -t "$corpus/pe" -- <"$list"
  else
    echo "corpus: $wine_pe is missing (Debian's wine64 package, make deps-bench): no PE programs"
  fi
  find /usr/bin -maxdepth 1 -type f | LC_ALL=C sort | starts_with '\177ELF' | every $((3 * scale)) >"$list"
  xargs -d '\n' -r cp -t "$corpus/elf" -- <"$list"
  # Regular files only: a link in the tree would lead the scanners elsewhere.
  if [[ -d /usr/share/doc ]]; then
    (cd /usr/share/doc && find . -type f -print0 | LC_ALL=C sort -z | every_nul "$scale" |
       tar --null --no-recursion -T - -cf - | tar -xf - -C "$corpus/doc")
  fi
  local folder
  for folder in /usr/lib/python3*/; do
    [[ -d "$folder" ]] || continue
    find "$folder" -maxdepth 1 -type f -name '*.py' | LC_ALL=C sort | every "$scale" >"$list"
    [[ -s "$list" ]] || continue
    mkdir -p "$corpus/python/$(basename -- "$folder")"
    xargs -d '\n' -r cp -t "$corpus/python/$(basename -- "$folder")" -- <"$list"
  done
  rm -f "$list"
  # No write bits on the copies, as the originals; the marker says the corpus is whole.
  touch "$corpus.complete"
}

if [[ -n "${VYR_REAL_CORPUS:-}" ]]; then
  [[ -d "$VYR_REAL_CORPUS" ]] || { echo "bench: VYR_REAL_CORPUS names '$VYR_REAL_CORPUS', which is not a folder." >&2; exit 1; }
  corpus=$(cd "$VYR_REAL_CORPUS" && pwd)
  say "Real collections: the corpus is $corpus (VYR_REAL_CORPUS)"
  echo "corpus: $(find "$corpus" -type f | wc -l) files, $(du -sh "$corpus" | cut -f1)"
else
  corpus="$data/real-corpus"
  ((scale == 1)) || corpus="$data/real-corpus-1in$scale"
  say "Real collections: the corpus ($corpus)"
  if [[ ! -e "$corpus.complete" || ! -d "$corpus" ]]; then
    echo "(building it once: PE programs of wine64, ELF programs of /usr/bin, /usr/share/doc, Python modules)"
    rm -f "$corpus.complete"
    build_corpus "$corpus"
  fi
  part() { find "$corpus/$1" -type f | wc -l; }
  echo "corpus: $(find "$corpus" -type f | wc -l) files, $(du -sh "$corpus" | cut -f1):" \
       "$(part pe) PE from wine64, $(part elf) ELF from /usr/bin, $(part doc) from /usr/share/doc," \
       "$(part python) Python modules$( ((scale == 1)) || echo " (one in $scale of each part)")"
  [[ -d "$wine_pe" ]] || echo "corpus: $wine_pe is missing (Debian's wine64 package): no PE programs in it"
fi

# --- Each collection ---------------------------------------------------------------------------
rel() { sed "s|^$corpus/||" | sort -u; }
# The path of a finding line of vyr32c's log, with the log's escapes of backslash and tab undone.
log_paths() { { grep -E $'\t - (infected|suspicious): ' "$1" || true; } | cut -f1 | sed 's/\\t/\t/g; s/\\\\/\\/g' | rel; }
# The number of files of the summary: the last "Files      : N" line (the header's names a choice).
log_files() { sed -n 's/^Files      : \([0-9][0-9]*\)$/\1/p' "$1" | tail -n 1; }

for collection in "${collections[@]}"; do
  name=$(basename -- "$collection")
  prog="$data/real-program/$name"
  results="$data/real-results/$name"
  rm -rf "$prog" "$results"
  mkdir -p "$prog/bases" "$results" "$results/empty"
  say "Collection $name ($collection)"

  # The files that compile alone; each keeps its own namespace, as the engine gives it.
  mapfile -t files < <(find "$collection" -maxdepth 1 -type f \( -name '*.yar' -o -name '*.yara' \) | LC_ALL=C sort)
  accepted=() refused=0 yarac_args=()
  for file in "${files[@]}"; do
    if yarac -w "$file" "$results/alone.yarc" >/dev/null 2>>"$results/refused.err"; then
      accepted+=("$file")
      base=$(basename -- "$file")
      yarac_args+=("${base//:/_}:$file")
    else
      refused=$((refused + 1))
    fi
  done
  rm -f "$results/alone.yarc"
  if ((${#accepted[@]} == 0)); then
    echo "!!! no file of $name compiles alone with yarac; left out"
    continue
  fi
  cp -- "${accepted[@]}" "$prog/bases/"
  bench_engine_settings "$prog/bases/archive-limits.conf"
  cp "$bin/libmorvex.so" "$bin/vyr32c" "$prog/"
  if ! yarac -w "${yarac_args[@]}" "$results/compiled.yarc" 2>"$results/yarac.err"; then
    echo "!!! yarac refuses the accepted files of $name together:"
    sed -n '1,5p' "$results/yarac.err" | sed 's/^/!!!   /'
    continue
  fi

  : >"$results/runs.rows"
  vyr=("$prog/vyr32c" "$corpus" /ALL /R /H0 /T:1 /NOCACHE)
  warm=$(run_peak vyr32c-warmup /dev/null "${vyr[@]}" "/log=$results/warmup.log")
  known=$(sed -n 's/^Engine     :.* \([0-9][0-9]*\) viruses known.*/\1/p' "$results/warmup.log" | head -n 1)
  not_loaded=$(grep -c '^Not loaded : ' "$results/warmup.log" || true)
  echo "rules: ${#accepted[@]} of ${#files[@]} files compile alone with yarac ($refused refused);" \
       "the engine knows ${known:-?} rules ($not_loaded files not loaded)"
  grep '^Not loaded : ' "$results/warmup.log" | sed -n '1,5p' | sed 's/^/!!! /' || true
  echo "untimed vyr32c run (compiles the bases, writes the cache): user $(field user_s "$warm") s," \
       "sys $(field sys_s "$warm") s, peak $(( $(field peak_anon_kib "$warm") / 1024 )) MiB, exit $(field exit "$warm")"
  mv "$results/runs.rows" "$results/warmup.rows"
  : >"$results/runs.rows"

  say "$name: scan, CPU time and peak memory, $runs runs each, alternating"
  for ((i = 1; i <= runs; i++)); do
    run_peak vyr32c /dev/null "${vyr[@]}" "/log=$results/vyr32c-$i.log" >/dev/null
    run_peak yara-p1 "$results/yara-p1-$i.out" yara -w -r -N -p 1 -C "$results/compiled.yarc" "$corpus" >/dev/null
    run_peak yara-p2 "$results/yara-p2-$i.out" yara -w -r -N -p 2 -C "$results/compiled.yarc" "$corpus" >/dev/null
  done
  cp "$results/runs.rows" "$results/scan.rows"
  # What of that is starting and ending: the same commands on an empty folder.
  : >"$results/runs.rows"
  for ((i = 1; i <= runs; i++)); do
    run_peak vyr32c-empty /dev/null "$prog/vyr32c" "$results/empty" /ALL /R /H0 /T:1 /NOCACHE "/log=$results/empty.log" >/dev/null
    run_peak yara-p1-empty /dev/null yara -w -r -N -p 1 -C "$results/compiled.yarc" "$results/empty" >/dev/null
  done
  cp "$results/runs.rows" "$results/start.rows"
  stats "$results/scan.rows" vyr32c yara-p1 yara-p2
  echo "of which start and end (the same commands on an empty folder):"
  stats "$results/start.rows" vyr32c-empty yara-p1-empty | sed '1d'
  unscanned=$(sed -n 's/^Not scanned: \([0-9][0-9]*\)$/\1/p' "$results/vyr32c-1.log" | tail -n 1)
  [[ "${unscanned:-0}" == 0 ]] || echo "!!! vyr32c could not scan $unscanned files (see $results/vyr32c-1.log)"
  for tool in vyr32c yara-p1 yara-p2; do
    [[ -s "$results/$tool.err" ]] || continue
    echo "!!! $tool wrote $(wc -l <"$results/$tool.err") lines of errors; the first: $(head -n 1 "$results/$tool.err")"
  done

  # Flagged files: vyr32c's first timed run beside yara -p 1's.
  log_paths "$results/vyr32c-1.log" >"$results/vyr32c.paths"
  cut -d' ' -f2- "$results/yara-p1-1.out" | rel >"$results/yara.paths"
  only_vyr=$(comm -23 "$results/vyr32c.paths" "$results/yara.paths" | wc -l)
  only_yara=$(comm -13 "$results/vyr32c.paths" "$results/yara.paths" | wc -l)
  echo "flagged files: vyr32c $(wc -l <"$results/vyr32c.paths"), yara $(wc -l <"$results/yara.paths");" \
       "only vyr32c $only_vyr, only yara $only_yara"
  comm -23 "$results/vyr32c.paths" "$results/yara.paths" | sed -n '1,5p' | sed 's/^/!!!   only vyr32c: /'
  if ((only_yara > 0)); then
    comm -13 "$results/vyr32c.paths" "$results/yara.paths" >"$results/vyr32c.missed"
    sed -n '1,5p' "$results/vyr32c.missed" | sed 's/^/!!!   only yara: /'
    echo "!!!   rules yara names on those files: $(awk 'NR == FNR { m[$0] = 1; next }
        { path = substr($0, index($0, " ") + 1); if (index(path, prefix) == 1) path = substr(path, length(prefix) + 1) }
        (path in m) { print $1 }' \
        prefix="$corpus/" "$results/vyr32c.missed" "$results/yara-p1-1.out" | sort | uniq -c | sort -rn |
        sed -n '1,8p' | awk '{ printf "%s %s, ", $2, $1 }')"
  fi

  # libyara passes: vyr32c under the counter. The counter stands in for libyara's scan functions,
  # which the engine's cache key names, so a first run on an empty folder writes the cache that
  # goes with it; its count is what loading the bases scans.
  counter="$tools/libvyr-bench-scancount.so"
  VYR_SCAN_COUNT_FILE="$results/passes-load" LD_PRELOAD="$counter" \
    "$prog/vyr32c" "$results/empty" /ALL /H0 /T:1 /NOCACHE "/log=$results/count-load.log" >/dev/null 2>&1 || true
  VYR_SCAN_COUNT_FILE="$results/passes" LD_PRELOAD="$counter" \
    "${vyr[@]}" "/log=$results/count.log" >/dev/null 2>&1 || true
  passes=$(cat "$results/passes" 2>/dev/null || echo 0)
  examined=$(log_files "$results/count.log")
  if [[ -z "$examined" ]]; then
    echo "!!! libyara passes: the counted run of vyr32c wrote no summary (see $results/count.log)"
  elif ((passes == 0)); then
    echo "!!! libyara passes: the counter counted 0: libyara's scan calls did not come through it" \
         "(LD_PRELOAD of $counter), so the figure is unknown"
  else
    awk -v p="$passes" -v m="$examined" 'BEGIN { printf "libyara passes per file: %.2f (%d passes, %d files)\n", m ? p / m : 0, p, m }'
  fi

  if [[ "${VYR_REAL_EQUIVALENCE:-1}" == 0 ]]; then
    echo "equivalence: skipped (VYR_REAL_EQUIVALENCE=0)"
  else
    set +e
    "$tools/vyr-bench-equivalence" "$prog/bases" "$corpus" >"$results/equivalence.out" 2>"$results/equivalence.err"
    status=$?
    set -e
    grep '^!!!' "$results/equivalence.out" | sed -n '1,10p' || true
    grep -v '^!!!' "$results/equivalence.out" || true
    case $status in
      0) ;;
      1) echo "!!! the first pass changes what libyara finds ($(grep -c '^!!!' "$results/equivalence.out") files)" ;;
      *) echo "!!! vyr-bench-equivalence could not run (exit $status): $(head -n 1 "$results/equivalence.err")" ;;
    esac
  fi
  echo "details: $results/"
done
