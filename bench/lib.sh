# Shared by the benchmark scripts; sourced after $root is set (run_peak also needs $tools and
# $results, need_built $bin).

say() { printf '\n== %s\n' "$*"; }

# The value of name=value in a line of vyr-bench-peak.
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }

# name, output, command...: one run under the sampler; a row "name user sys peak_anon exit" in
# $results/runs.rows, and the sampler's line on standard output.
run_peak() {
  local name=$1 out=$2; shift 2
  local line
  line=$("$tools/vyr-bench-peak" "$out" "$@" 2>>"$results/$name.err" || true)
  echo "$name $(field user_s "$line") $(field sys_s "$line") $(field peak_anon_kib "$line") $(field exit "$line")" \
    >>"$results/runs.rows"
  printf '%s' "$line"
}

# The engine and vyr32c must be built.
need_built() {
  local file
  for file in "$bin/libmorvex.so" "$bin/vyr32c"; do
    [[ -f "$file" ]] || { echo "bench: $file is missing; build it first (make build)." >&2; exit 1; }
  done
}

stats() {  # rows file, names...: CPU and peak memory, min and median of each; ratios to the first
  awk -v names="$*" '
    function sorted(name, col,   n, i, j, t) {
      n = 0
      for (i = 1; i <= rows; i++) if (tool[i] == name) v[++n] = (col == "cpu" ? cpu[i] : anon[i])
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n
    }
    function median(n) { return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
    { rows++; tool[rows] = $1; cpu[rows] = $2 + $3; anon[rows] = $4; if ($5 != 0 && $5 != 1) bad = bad " " $1 "(exit " $5 ")" }
    END {
      k = split(names, list, " ")
      printf "%-26s %5s %10s %10s %14s %14s\n", "", "runs", "CPU min", "CPU median", "peak MiB min", "peak MiB med"
      for (i = 2; i <= k; i++) {
        n = sorted(list[i], "cpu"); if (n == 0) continue
        lo[i] = v[1]; med[i] = median(n)
        sorted(list[i], "anon"); mlo = v[1] / 1024; mmed = median(n) / 1024
        printf "%-26s %5d %9.2fs %9.2fs %14.1f %14.1f\n", list[i], n, lo[i], med[i], mlo, mmed
      }
      for (i = 3; i <= k; i++) if (lo[2] > 0)
        printf "ratio %s / %s: min %.2fx, median %.2fx (above 1: %s uses more CPU)\n", list[i], list[2],
               lo[i] / lo[2], med[i] / med[2], list[i]
      if (bad != "") printf "!!! failed runs:%s\n", bad
    }' "$1"
}

# Appends to FILE the engine's settings of a bench program folder: the YARA bases only (a ClamAV
# database that freshclam keeps on this machine stays out) and no cache of clean files, so that
# every run measures the engine's work.
bench_engine_settings() { printf 'clamav_system_folder = none\nclean_file_cache = off\n' >>"$1"; }
