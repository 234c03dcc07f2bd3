#!/usr/bin/env bash
# Installs the build into a scratch prefix and into a DESTDIR staging folder, checks what lands
# where, and that nothing is written outside them (the data folder is the package's job).
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Into a prefix: every installed path lies inside it, and no data folder is made.
prefix=$stage/prefix
cmake --install "$build" --prefix "$prefix" >"$stage/prefix.log" 2>&1 || { cat "$stage/prefix.log" >&2; fail "cmake --install --prefix"; }
while read -r path; do
  case $path in "$prefix"/*) ;; *) fail "installed outside the prefix: $path" ;; esac
done <"$build/install_manifest.txt"
! grep -q 'Data folder\|/Pellorin/' "$stage/prefix.log" || fail "install into a prefix touched the data folder: $(cat "$stage/prefix.log")"
[ ! -e "$prefix/var" ] && [ ! -e "$prefix/lib/Pellorin" ] || fail "install into a prefix made a data folder"

# Into a staging folder, as a package is assembled.
DESTDIR=$stage/dest cmake --install "$build" --prefix /usr >"$stage/dest.log" 2>&1 || { cat "$stage/dest.log" >&2; fail "DESTDIR install"; }
root=$stage/dest
[ "$(cd "$root" && ls)" = usr ] || fail "DESTDIR install wrote outside usr/: $(cd "$root" && ls)"

for program in kelvaro kelvaro-sim kelvaro-cli; do
  [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program missing or not executable"
  man=$root/usr/share/man/man1/$program.1.gz
  [ -f "$man" ] || fail "manual page of $program missing"
  gzip -dc "$man" | grep -q '^\.TH ' || fail "$man is not a manual page"
done
[ "$("$root/usr/bin/kelvaro" --version)" = "kelvaro 2.13" ] || fail "installed kelvaro --version"

desktop=$root/usr/share/applications/kelvaro.desktop
[ -f "$desktop" ] || fail "desktop entry missing"
for line in Exec=kelvaro Icon=kelvaro StartupWMClass=Kelvaro; do
  grep -qx "$line" "$desktop" || fail "desktop entry lacks $line"
done
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "desktop entry invalid"; fi

metainfo=$root/usr/share/metainfo/com.pellorin.Kelvaro.metainfo.xml
[ -f "$metainfo" ] || fail "AppStream metainfo missing"
if command -v appstreamcli >/dev/null; then appstreamcli validate --no-net "$metainfo" >&2 || fail "metainfo does not validate"; fi

for size in 16 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/kelvaro.png
  [ -f "$icon" ] || fail "icon ${size}x${size} missing"
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "icon $size is not a PNG"
done

docs=$root/usr/share/doc/kelvaro
head -n1 "$docs/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright file missing or not machine-readable"
gzip -dc "$docs/changelog.Debian.gz" | head -n1 | grep -q '^kelvaro (2\.13-1) ' || fail "changelog.Debian.gz missing or of another version"

# The installer's manual: the page, and every picture it shows.
manual=$root/usr/share/kelvaro/manual
[ -f "$manual/manual.html" ] || fail "the manual is not installed"
pictures=$(grep -o 'src="images/[^"]*"' "$manual/manual.html" | sed 's/^src="//; s/"$//')
[ -n "$pictures" ] || fail "the manual shows no pictures"
for picture in $pictures; do
  [ "$(head -c 8 "$manual/$picture" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "the manual's picture $picture is missing or not a PNG"
done

rules=$root/usr/lib/udev/rules.d/60-kelvaro-ftdi.rules
[ -f "$rules" ] || fail "udev rule missing"
grep -q 'ATTR{idVendor}=="0403"' "$rules" && grep -q 'GROUP="dialout"' "$rules" || fail "udev rule does not give FTDI sticks to dialout"

echo "install layout: 1 passed, 0 failed"
