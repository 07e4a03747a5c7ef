#!/usr/bin/env bash
# Runs the station with the test-set simulator in place of the test set.
#   TESTSET_ARGS="--registration 100.25 --speedup 10" make run
set -euo pipefail
bin="$(cd "$(dirname "$0")/../${BUILD_DIR:-build}/bin" && pwd)"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "make run shows the station's windows: it needs a desktop (DISPLAY is not set)." >&2
    exit 1
fi
exec "$(dirname "$0")/with-simulator.sh" "$bin/tarvex"
