#!/usr/bin/env bash
# The Debian package as a user gets it: built by cpack from the build folder, checked for its name
# and the dependencies it declares, unpacked with dpkg -x into a scratch root (as apt would install
# it, without touching this machine), its desktop entry validated, its icons and files in place,
# and the installed program started under its own virtual display until its window shows.
#
# Usage: debian_package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d /tmp/tavilo-package-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# Built into a folder of its own, so that tests running beside this one see nothing half-written.
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb="$work/out/tavilo_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$work/out" >&2; fail "no $(basename "$deb")"; }
echo "package: $(basename "$deb"), $(du -h "$deb" | cut -f1)"

[ "$(dpkg-deb -f "$deb" Package)" = tavilo ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
# From the binaries (dpkg-shlibdeps), and the libraries the program opens itself.
for library in libc6 libstdc++6 libasound2 libcurl4 libfftw3-double3 libfreetype6 libpipewire-0.3-0 \
    libx11-6 libxext6 libxcursor1 libxinerama1 libxrandr2; do
    grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library"
done
# Every dependency exists in this system's package lists (the machine's Debian 12).
for package in $(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/ //g'); do
    apt-cache show "$package" >/dev/null 2>&1 || fail "no package $package in Debian"
done

root="$work/root"
dpkg -x "$deb" "$root"
for file in usr/bin/tavilo usr/bin/tavilo-model usr/share/applications/tavilo.desktop \
    usr/share/icons/hicolor/256x256/apps/tavilo.png usr/share/icons/hicolor/512x512/apps/tavilo.png \
    usr/share/doc/tavilo/copyright usr/share/doc/tavilo/LICENSE usr/share/tavilo/models/tobin_female.ppc; do
    [ -e "$root/$file" ] || fail "missing /$file"
done
desktop-file-validate "$root/usr/share/applications/tavilo.desktop" || fail "desktop-file-validate"
grep -q '^Exec=tavilo$' "$root/usr/share/applications/tavilo.desktop" || fail "the entry does not start tavilo"
for size in 256 512; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/tavilo.png" | grep -q "$size x $size" ||
        fail "the ${size}-pixel icon is not $size x $size"
done
"$root/usr/bin/tavilo-model" --help >/dev/null 2>&1 || fail "tavilo-model does not run"

# The installed program on a virtual display of its own, with a home folder of its own and no
# audio server: its window shows, and it unpacks its built-in models.
number=120
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
Xvfb ":$number" -screen 0 1920x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.05; done
mkdir -p "$work/home"
env -i PATH="$root/usr/bin:/usr/bin:/bin" HOME="$work/home" DISPLAY=":$number" JACK_NO_START_SERVER=1 \
    JACK_DEFAULT_SERVER=tavilo_no_such_server XDG_RUNTIME_DIR="$work" tavilo >"$work/tavilo.log" 2>&1 &
pids+=($!)
program=$!
window=
for _ in $(seq 300); do
    window=$(DISPLAY=":$number" xdotool search --onlyvisible --name '^Tavilo$' 2>/dev/null || true)
    [ -n "$window" ] && break
    kill -0 "$program" 2>/dev/null || { cat "$work/tavilo.log" >&2; fail "the installed program ended"; }
    sleep 0.1
done
[ -n "$window" ] || { cat "$work/tavilo.log" >&2; fail "no window"; }
for _ in $(seq 100); do
    ls "$work/home/.config/Tavilo/BundleData/"*.ppc >/dev/null 2>&1 && break
    sleep 0.1
done
ls "$work/home/.config/Tavilo/BundleData/"*.ppc >/dev/null 2>&1 || fail "the built-in models were not unpacked"
echo "the installed program shows its window"
