#!/usr/bin/env bash
# Runs a command (the station, tarvex-run) with the test-set simulator on a
# pseudo-terminal in place of the test set: the station's port is pointed at it
# (unless the operator mapped that port elsewhere). Options for the simulator
# come from TESTSET_ARGS, e.g.
#   TESTSET_ARGS="--registration 100.25 --speedup 400" tools/with-simulator.sh build/bin/tarvex-run ...
set -euo pipefail
bin="$(cd "$(dirname "$0")/../${BUILD_DIR:-build}/bin" && pwd)"

# The station's database: the profile's, or the delivered one beside the program.
db="$("$bin/tarvex-profile" get Settings DBPath)"
[[ -n "$db" ]] || db="$bin/qen1.mdb"
if [[ "$db" == postgres://* || "$db" == postgresql://* ]]; then
    port="$(psql "$db" -tAc "SELECT comPort FROM Options WHERE key = 1" 2>/dev/null || true)"
else
    if [[ ! -f "$db" ]]; then
        echo "The station database $db does not exist." >&2
        exit 1
    fi
    port="$(sqlite3 "$db" "SELECT comPort FROM Options WHERE key = 1" 2>/dev/null || true)"
fi
[[ "$port" =~ ^[0-9]+$ ]] || port=1

runtime="${XDG_RUNTIME_DIR:-/tmp}/tarvex-$(id -u)"
# Private, as the station's semaphore folder (the same one without XDG_RUNTIME_DIR) must be.
mkdir -p -m 0700 "$runtime"
chmod 0700 "$runtime"
link="$runtime/testset"
mapped="$("$bin/tarvex-profile" get Ports "COM$port")"
if [[ -z "$mapped" || "$mapped" == "$link" ]]; then
    "$bin/tarvex-profile" set Ports "COM$port" "$link"
else
    echo "Port COM$port is mapped to $mapped by you; the simulator is at $link." >&2
fi

# shellcheck disable=SC2086
"$bin/testset-sim" --db "$db" --link "$link" --control "$link.panel" --no-stdin ${TESTSET_ARGS:-} > /dev/null &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
# The program opens the port at once: the simulator's terminal must be there.
for _ in $(seq 100); do
    [[ -e "$link" ]] && break
    sleep 0.05
done
echo "Test-set simulator on $link (COM$port); its options: $bin/testset-sim --help" >&2
echo "Its panel: $bin/testset-sim --press $link.panel start   (or jog, volts-off, barcode TEXT, ...)" >&2
"$@"
