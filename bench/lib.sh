# Shared by the benchmark scripts that time runs under vyr-bench-peak; sourced after $tools and
# $results are set.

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
