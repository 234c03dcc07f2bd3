#!/usr/bin/env bash
# Builds the Debian package into a temporary folder and checks its dependencies, files and
# install scripts. Skipped (exit 77) where dpkg-deb is not available.
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
build=$1
command -v dpkg-deb >/dev/null || { echo "dpkg-deb not available: skipped"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$out" --config CPackConfig.cmake >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$out"/kelvaro_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "no kelvaro_*.deb made"

[ "$(dpkg-deb -f "$deb" Package)" = kelvaro ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 2.13 ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libfox-1.6 libftdi1 libc6 libstdc++6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/kelvaro ./usr/bin/kelvaro-sim ./usr/share/applications/kelvaro.desktop \
            ./usr/share/icons/hicolor/48x48/apps/kelvaro.png ./usr/lib/udev/rules.d/60-kelvaro-ftdi.rules; do
  grep -qx "$path" <<<"$contents" || fail "package lacks $path"
done

dpkg-deb -e "$deb" "$out/control"
[ -x "$out/control/postinst" ] || fail "no postinst"
grep -q 'chmod 2775' "$out/control/postinst" && grep -q 'chgrp dialout' "$out/control/postinst" ||
  fail "postinst does not set up the data folder"
sh -n "$out/control/postinst" && sh -n "$out/control/postrm" || fail "install scripts do not parse"

echo "Depends: $depends"
echo "debian package: 1 passed, 0 failed"
