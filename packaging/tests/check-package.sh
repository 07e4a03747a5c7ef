#!/usr/bin/env bash
# Builds the Debian packages from a finished build (the station, the protocol
# library and its development package), checks their control data and files,
# runs lintian (no error, no warning) and appstreamcli when they are installed,
# installs the packages with dpkg into a throw-away root and runs the programs
# from there: their
# help, a first start on a fresh account that stores a meter of form 76's plan
# against the unpacked simulator on the user's own copy of the delivered
# database, tarvex-export of that meter, and a program built against the
# development package alone.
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
lib="$work/out/libnorvikdll1_${version}_${arch}.deb"
dev="$work/out/libnorvikdll-dev_${version}_${arch}.deb"
for package in "$deb" "$lib" "$dev"; do
    [[ -f "$package" ]] || fail "no $(basename "$package") among: $(ls "$work/out")"
done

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
grep -qF "libnorvikdll1 (= $version)" <<< "$depends" || fail "Depends lacks the library: $depends"
[[ "$(dpkg-deb -f "$dev" Depends)" == "libnorvikdll1 (= $version)" ]] ||
    fail "the development package's Depends: $(dpkg-deb -f "$dev" Depends)"
dpkg-deb -e "$lib" "$work/lib-control"
[[ "$(cat "$work/lib-control/shlibs")" == "libNorvikDLL 1 libnorvikdll1 (>= $version)" ]] ||
    fail "the library's shlibs: $(cat "$work/lib-control/shlibs" 2>/dev/null)"
grep -qx 'activate-noawait ldconfig' "$work/lib-control/triggers" || fail "no ldconfig trigger"
[[ ! -e "$work/lib-control/postinst" && ! -e "$work/lib-control/postrm" ]] ||
    fail "the library has maintainer scripts"

# Debian's own checks, where they are installed (make check installs them).
if command -v lintian > /dev/null; then
    lintian --allow-root --tag-display-limit 0 "$deb" "$lib" "$dev" > "$work/lintian" 2>&1 || true
    if grep -E '^[EW]: ' "$work/lintian"; then
        fail "lintian reports errors or warnings"
    fi
fi

# Files: everything an installed station needs, and nothing of the build's tests.
libdir="usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' > "$work/files"
expected=(
    usr/bin/tarvex usr/bin/tarvex-run usr/bin/testset-sim usr/bin/tarvex-newdb
    usr/bin/tarvex-profile usr/bin/tarvex-export
    usr/share/metainfo/org.tarvex.tarvex.metainfo.xml
    usr/share/doc/tarvex/copyright usr/share/doc/tarvex/changelog.gz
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
if grep -E '_tests$|_benchmarks$|gtest|\.a$|^usr/local|libNorvikDLL|NorvikDLL\.h' "$work/files"; then
    fail "the station's package holds files of the build or of the library's packages"
fi
dpkg-deb -c "$lib" | awk '{print $6}' | sed 's|^\./||' > "$work/lib-files"
for file in "$libdir/libNorvikDLL.so.1" "$libdir/libNorvikDLL.so.$version.0" \
    usr/share/doc/libnorvikdll1/copyright; do
    grep -qx "$file" "$work/lib-files" || fail "$file is not in the library's package"
done
dpkg-deb -c "$dev" | awk '{print $6}' | sed 's|^\./||' > "$work/dev-files"
for file in "$libdir/libNorvikDLL.so" usr/include/tarvex/NorvikDLL.h \
    usr/share/doc/libnorvikdll-dev/copyright; do
    grep -qx "$file" "$work/dev-files" || fail "$file is not in the development package"
done
if command -v appstreamcli > /dev/null; then
    dpkg-deb --fsys-tarfile "$deb" |
        tar -xO ./usr/share/metainfo/org.tarvex.tarvex.metainfo.xml > "$work/org.tarvex.tarvex.metainfo.xml"
    appstreamcli validate --no-net "$work/org.tarvex.tarvex.metainfo.xml" ||
        fail "appstreamcli: the metainfo is not valid"
fi

# Installed by dpkg into a throw-away root (the system's own libraries stay the
# host's: --force-depends), the programs run from there.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless \
    -i "$deb" "$lib" "$dev" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i"; }
for name in tarvex libnorvikdll1 libnorvikdll-dev; do
    [[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Abbrev}' "$name")" == "ii " ]] ||
        fail "$name is not installed in the throw-away root"
done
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
# A program written against the development package alone builds and runs.
cat > "$work/revision.cpp" <<'PROGRAM'
#include <NorvikDLL.h>
#include <cstdio>
int main() {
    const auto revision = norvik::HandleRevision("0014,0003,0002,0001,64AB,0005");
    if (!revision) {
        return 1;
    }
    std::printf("%s %u.%u.%u\n", revision->modelCode, revision->version[0], revision->version[1],
                revision->version[2]);
    return 0;
}
PROGRAM
g++ -std=c++17 -I"$root/usr/include/tarvex" "$work/revision.cpp" -L"$root/$libdir" -lNorvikDLL \
    -o "$work/revision" || fail "a program does not build against the development package"
LD_LIBRARY_PATH="$root/$libdir" "$work/revision" > "$work/revision.out" ||
    fail "a program built against the development package does not run"
[[ "$(cat "$work/revision.out")" == "64 1.2.3" ]] || fail "the library answered $(cat "$work/revision.out")"

for package in "$deb" "$lib" "$dev"; do
    echo "$(basename "$package"): $(stat -c %s "$package") bytes; Depends: $(dpkg-deb -f "$package" Depends)"
done
