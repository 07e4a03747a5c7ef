#!/usr/bin/env bash
# Runs form 76 through tarvex-run again and again against the simulator, each run
# with its own seed and meter, and counts what a station must never do: a value
# off the simulator's registration by more than 0.01 (reported or stored) and a
# run that never ends; and how many runs stopped with a message.
#   tools/soak.sh RUNS REGISTRATION [simulator options...]
#   tools/soak.sh 200 100.25 --speedup 400 --noise 0.001
# Each soak keeps its own profile, database and simulator line in a temporary
# folder, so several soaks can run side by side.
set -euo pipefail
runs="$1"
registration="$2"
shift 2
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d /tmp/tarvex-soak-XXXXXX)"
trap 'rm -rf "$work"' EXIT
# The programs as they are now: a rebuild meanwhile does not change the soak.
mkdir -p "$work/tools" "$work/build/bin"
cp "$root/tools/with-simulator.sh" "$work/tools/"
for f in tarvex-run testset-sim tarvex-profile libNorvikDLL.so qen1.mdb nameplate.mdb; do
    cp "$root/${BUILD_DIR:-build}/bin/$f" "$work/build/bin/"
done
root="$work"
bin="$work/build/bin"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
cp "$bin/qen1.mdb" "$work/qen1.mdb"
"$bin/tarvex-profile" set Settings DBPath "$work/qen1.mdb"

right=0 stopped=0 wrong=0 hangs=0
for i in $(seq "$runs"); do
    meter="SOAK-$i"
    status=0
    TESTSET_ARGS="--registration $registration --seed $i $*" timeout 600 \
        "$root/tools/with-simulator.sh" "$bin/tarvex-run" --user zup --password tqbnxe \
        --form-id 76 --cal-id 1 --meter-id "$meter" --store --json \
        > "$work/out.json" 2> "$work/err.txt" || status=$?
    if [[ $status -eq 124 ]]; then
        hangs=$((hangs + 1))
        echo "run $i: no end after 600 s" >&2
        continue
    fi
    reported="$(python3 -c '
import json, sys
try:
    rows = json.load(open(sys.argv[1]))["rows"]
except Exception:
    rows = []
print(" ".join(r["result"] for r in rows if r["result"]))' "$work/out.json")"
    stored="$(sqlite3 "$work/qen1.mdb" "SELECT AsLeft FROM StoredResults WHERE MeterID = '$meter'" | tr '\n' ' ')"
    bad=0
    for value in $reported $stored; do
        if ! awk -v v="$value" -v r="$registration" 'BEGIN { d = v - r; exit !(d <= 0.01 && d >= -0.01) }'; then
            bad=$((bad + 1))
            echo "run $i: $value where the meter registers $registration" >&2
        fi
    done
    wrong=$((wrong + bad))
    if [[ $status -eq 2 ]]; then
        stopped=$((stopped + 1))
        echo "run $i: $(grep -m1 '^tarvex-run:' "$work/err.txt" || tail -n1 "$work/err.txt")" >&2
    elif [[ $bad -eq 0 ]]; then
        right=$((right + 1))
    fi
done
echo "runs $runs: $right right, $stopped stopped with a message, $wrong wrong values, $hangs without an end"
[[ $wrong -eq 0 && $hangs -eq 0 ]]
