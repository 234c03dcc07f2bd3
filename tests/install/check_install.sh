#!/usr/bin/env bash
# Installs the build into a temporary staging folder and checks what lands where.
# Usage: check_install.sh BUILD_DIR CONFIG_FOLDER
set -euo pipefail
build=$1
config_folder=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$stage cmake --install "$build" --prefix /usr >"$stage.log" 2>&1 || { cat "$stage.log" >&2; fail "cmake --install"; }
rm -f "$stage.log"

for program in kelvaro kelvaro-sim; do
  [ -x "$stage/usr/bin/$program" ] || fail "usr/bin/$program missing or not executable"
done
[ "$("$stage/usr/bin/kelvaro" --version)" = "kelvaro 2.13" ] || fail "installed kelvaro --version"

desktop=$stage/usr/share/applications/kelvaro.desktop
[ -f "$desktop" ] || fail "desktop entry missing"
grep -qx 'Exec=kelvaro' "$desktop" || fail "desktop entry does not start kelvaro"
grep -qx 'Icon=kelvaro' "$desktop" || fail "desktop entry names no icon"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "desktop entry invalid"; fi

for size in 16 32 48 64 128 256; do
  icon=$stage/usr/share/icons/hicolor/${size}x${size}/apps/kelvaro.png
  [ -f "$icon" ] || fail "icon ${size}x${size} missing"
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "icon $size is not a PNG"
done

rules=$stage/usr/lib/udev/rules.d/60-kelvaro-ftdi.rules
[ -f "$rules" ] || fail "udev rule missing"
grep -q 'ATTR{idVendor}=="0403"' "$rules" && grep -q 'GROUP="dialout"' "$rules" || fail "udev rule does not give FTDI sticks to dialout"

data=$stage$config_folder
[ -d "$data" ] || fail "data folder $config_folder missing"
[ "$(stat -c %a "$data")" = 2775 ] || fail "data folder mode $(stat -c %a "$data"), expected 2775"
if [ "$(id -u)" -eq 0 ] && getent group dialout >/dev/null; then
  [ "$(stat -c %G "$data")" = dialout ] || fail "data folder group $(stat -c %G "$data"), expected dialout"
fi
[ -z "$(ls -A "$data")" ] || fail "data folder is not empty"

echo "install layout: 1 passed, 0 failed"
