#!/usr/bin/env bash
# Installs the Debian packages the project needs, and nothing when all are present.
# Usage: scripts/install-deps.sh [base|bench|desktop]
set -euo pipefail

base=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev libgl-dev
  libyara-dev libhyperscan-dev libarchive-dev libcanberra-dev libssl-dev libclamav-dev libsqlite3-dev
  clamav-testfiles
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  xvfb xauth libglib2.0-bin gcab
)
bench=(yara hyperfine clamav linux-perf wine64 time)
# A window manager, to check the windows' frames under Xvfb as on a desktop.
desktop=(openbox)

case "${1:-base}" in
  base) wanted=("${base[@]}") ;;
  bench) wanted=("${base[@]}" "${bench[@]}") ;;
  desktop) wanted=("${base[@]}" "${desktop[@]}") ;;
  *) echo "usage: $0 [base|bench|desktop]" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "Missing packages ${missing[*]} and no sudo to install them; install them as root." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
