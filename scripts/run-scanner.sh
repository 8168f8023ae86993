#!/usr/bin/env bash
# Starts the scanner window from the program folder. Without a display, scans the bundled demo
# samples with the console scanner instead, prints its findings and says how to start the window.
set -euo pipefail
bin="${VYR_BIN_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build/bin}"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: scanning the demo samples with the console scanner instead (report only)."
  log="$(mktemp /tmp/vyr32c-demo.XXXXXX)"
  trap 'rm -f "$log" "$log.old"' EXIT
  status=0
  "$bin/vyr32c" "$bin/samples" /ALL /R "/log=$log" || status=$?
  cat "$log"
  case $status in
    0) echo "vyr32c: nothing found (exit status 0)." ;;
    1) echo "vyr32c: infected or suspicious objects found (exit status 1), as the demo samples should be." ;;
    *) echo "vyr32c: the scan could not be done, or part of it could not be scanned (exit status $status)." ;;
  esac
  echo
  echo "To see the scanner window, run 'make run' in a desktop session (or over 'ssh -X')."
  echo "'xvfb-run $bin/vyr32' runs it on a virtual display that nobody sees (for scripted tests"
  echo "and screenshots); it runs until the window is closed: stop it with Ctrl-C."
  [[ $status -le 1 ]]
  exit
fi
exec "$bin/vyr32" "$@"
