#!/usr/bin/env bash
# Starts the scanner window from the program folder; without a display, says so.
set -euo pipefail
bin="$(cd "$(dirname "$0")/.." && pwd)/build/bin"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: set DISPLAY or WAYLAND_DISPLAY to open the scanner window."
  echo "The program folder is $bin; try: xvfb-run $bin/vyr32"
  exit 0
fi
exec "$bin/vyr32" "$@"
