#!/usr/bin/env bash
# Builds the Debian package from a finished build, checks its control data and its
# files, unpacks it into a scratch root and runs the programs from there: their
# help, then a first start on a fresh account that stores a meter of form 76's
# plan against the unpacked simulator on the user's own copy of the delivered
# database.
#   check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
sim=
cleanup() {
    [[ -n "$sim" ]] && kill "$sim" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack could not build the package"
fi
arch=$(dpkg --print-architecture)
deb="$work/out/tarvex_${version}_${arch}.deb"
[[ -f "$deb" ]] || fail "no $(basename "$deb") among: $(ls "$work/out")"

# Control data.
[[ "$(dpkg-deb -f "$deb" Package)" == tarvex ]] || fail "package name"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "version"
[[ "$(dpkg-deb -f "$deb" Architecture)" == "$arch" ]] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<< "$depends")
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0; do
    grep -qxF "$needed" <<< "$names" || fail "Depends lacks $needed: $depends"
done
if grep -q tarvex <<< "$names"; then
    fail "the package depends on itself: $depends"
fi

# Files: everything an installed station needs, and nothing of the build's tests.
libdir="usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' > "$work/files"
expected=(
    usr/bin/tarvex usr/bin/tarvex-run usr/bin/testset-sim usr/bin/tarvex-newdb
    usr/bin/tarvex-profile usr/bin/tarvex-export
    "$libdir/libNorvikDLL.so" usr/include/tarvex/NorvikDLL.h
    usr/share/tarvex/qen1.mdb usr/share/tarvex/nameplate.mdb
    usr/share/tarvex/tarvex-help.html usr/share/tarvex/tarvex.svg
    usr/share/applications/tarvex.desktop usr/share/icons/hicolor/scalable/apps/tarvex.svg
)
for page in tarvex tarvex-run testset-sim tarvex-newdb tarvex-profile tarvex-export; do
    expected+=("usr/share/man/man1/$page.1.gz")
done
for file in "${expected[@]}"; do
    grep -qx "$file" "$work/files" || fail "$file is not in the package"
done
if grep -E '_tests$|_benchmarks$|gtest|\.a$|^usr/local' "$work/files"; then
    fail "the package holds files of the build"
fi

# Unpacked in a scratch root, the programs run from there.
root="$work/root"
dpkg -x "$deb" "$root"
for program in tarvex-run testset-sim tarvex-export; do
    "$root/usr/bin/$program" --help > "$work/help" || fail "$program --help failed"
    grep -qi '^usage: '"$program" "$work/help" || fail "$program --help: $(head -1 "$work/help")"
done
zcat "$root/usr/share/man/man1/tarvex-run.1.gz" | grep -q '^\.TH TARVEX-RUN 1' ||
    fail "tarvex-run's manual page"
zcat "$root/usr/share/man/man1/tarvex-profile.1.gz" | grep -q '~/.config/Tarvex' ||
    fail "tarvex-profile's manual page names the builder's home"
grep -qx 'Exec=tarvex' "$root/usr/share/applications/tarvex.desktop" || fail "desktop entry"
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$root/usr/share/applications/tarvex.desktop" || fail "desktop entry"
fi
# The delivered databases are fresh ones, never a build tree's station data.
[[ "$(sqlite3 "$root/usr/share/tarvex/qen1.mdb" "SELECT count(*) FROM RGeneralInformation")" == 0 ]] ||
    fail "the delivered database holds stored meters"

# A fresh account: nothing in its profile or data folder.
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 0700 "$HOME" "$XDG_RUNTIME_DIR"
port=$(sqlite3 "$root/usr/share/tarvex/qen1.mdb" "SELECT comPort FROM Options WHERE key = 1")
"$root/usr/bin/tarvex-profile" set Ports "COM$port" "$work/testset"
"$root/usr/bin/testset-sim" --link "$work/testset" --no-stdin --speedup 400 > /dev/null &
sim=$!
for _ in $(seq 100); do
    [[ -e "$work/testset" ]] && break
    sleep 0.05
done
status=0
"$root/usr/bin/tarvex-run" --user zup --password tqbnxe --form-id 76 --meter-id PKG-1 --store \
    > "$work/run.out" 2> "$work/run.err" || status=$?
own="$HOME/.local/share/Tarvex/qen1.mdb"
[[ $status -eq 0 ]] || { cat "$work/run.err" >&2; fail "tarvex-run ended with $status"; }
[[ "$("$root/usr/bin/tarvex-profile" get Settings DBPath)" == "$own" ]] ||
    fail "DBPath is $("$root/usr/bin/tarvex-profile" get Settings DBPath), not $own"
[[ -f "$HOME/.local/share/Tarvex/nameplate.mdb" ]] || fail "no nameplate.mdb beside $own"
grep -q '^Stored: yes' "$work/run.out" || fail "the meter was not stored: $(cat "$work/run.out")"
[[ "$(sqlite3 "$own" "SELECT count(*) FROM RGeneralInformation WHERE MeterID = 'PKG-1'")" == 1 ]] ||
    fail "PKG-1 is not in $own"
# The stored meter comes out of tarvex-export, one line per result row.
"$root/usr/bin/tarvex-export" --meter-id PKG --output "$work/export.csv" ||
    fail "tarvex-export ended with $?"
rows=$(sqlite3 "$own" "SELECT count(*) FROM StoredResults WHERE MeterID = 'PKG-1'")
[[ "$(grep -c '^PKG-1,' "$work/export.csv")" == "$rows" ]] ||
    fail "tarvex-export wrote $(grep -c '^PKG-1,' "$work/export.csv") of PKG-1's $rows rows"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes; Depends: $depends"
