#!/usr/bin/env bash
# Checks the Debian package as a distribution would: fields and dependencies, lintian (no
# error or warning), the unpacked programs run, install scripts parse; with --hardened also
# hardening-check on the three programs (for a package made by packaging/build-deb).
# Usage: check_package.sh [--hardened] BUILD_DIR|PACKAGE.deb
# A build folder is packed with cpack first. Skipped (exit 77) where dpkg-deb is not available.
set -euo pipefail
hardened=false
if [ "$1" = --hardened ]; then hardened=true; shift; fi
command -v dpkg-deb >/dev/null || { echo "dpkg-deb not available: skipped"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [[ $1 == *.deb ]]; then
  deb=$1
else
  (cd "$1" && cpack -G DEB -B "$out" --config CPackConfig.cmake >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; fail "cpack"; }
  deb=$(ls "$out"/kelvaro_*.deb 2>/dev/null | head -n1)
  [ -n "$deb" ] || fail "no kelvaro_*.deb made"
fi

[ "$(dpkg-deb -f "$deb" Package)" = kelvaro ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 2.13-1 ] || fail "package version $(dpkg-deb -f "$deb" Version)"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer =~ \<[^@]+@[a-z0-9.-]+\.[a-z]+\>$ && $maintainer != *localhost* ]] || fail "Maintainer without a real address: $maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libfox-1.6 libftdi1 libc6 libstdc++6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/kelvaro ./usr/bin/kelvaro-sim ./usr/share/applications/kelvaro.desktop \
            ./usr/share/icons/hicolor/48x48/apps/kelvaro.png ./usr/lib/udev/rules.d/60-kelvaro-ftdi.rules \
            ./usr/share/man/man1/kelvaro.1.gz ./usr/share/man/man1/kelvaro-sim.1.gz \
            ./usr/bin/kelvaro-cli ./usr/share/man/man1/kelvaro-cli.1.gz \
            ./usr/share/doc/kelvaro/copyright ./usr/share/doc/kelvaro/changelog.Debian.gz \
            ./usr/share/metainfo/com.pellorin.Kelvaro.metainfo.xml \
            ./usr/share/kelvaro/manual/manual.html ./usr/share/kelvaro/manual/images/survey.png; do
  grep -qx "$path" <<<"$contents" || fail "package lacks $path"
done
! grep -q '^\./var/' <<<"$contents" || fail "package ships files under /var (the postinst makes the data folder)"

command -v lintian >/dev/null || fail "lintian not installed (scripts/install-deps installs it)"
lintian --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1 || { cat "$out/lintian.log" >&2; fail "lintian"; }
[ -s "$out/lintian.log" ] && { echo "lintian:"; cat "$out/lintian.log"; }

dpkg-deb -x "$deb" "$out/root"
[ "$("$out/root/usr/bin/kelvaro" --version)" = "kelvaro 2.13" ] || fail "unpacked kelvaro --version"
"$out/root/usr/bin/kelvaro-sim" --help >"$out/sim-help" || fail "unpacked kelvaro-sim --help failed"
grep -q '^Usage: kelvaro-sim ' "$out/sim-help" || fail "unpacked kelvaro-sim --help prints no usage"
if $hardened; then
  # Control-flow protection is checked only where dpkg-buildflags offers it (its feature
  # "branch"); without it neither the C library's start files nor Debian's own programs have it.
  checks=()
  dpkg-buildflags --query-features hardening | grep -qx 'Feature: branch' || checks+=(--nocfprotection)
  for program in kelvaro kelvaro-sim kelvaro-cli; do
    hardening-check "${checks[@]}" "$out/root/usr/bin/$program" || fail "hardening-check $program"
  done
fi

dpkg-deb -e "$deb" "$out/control"
[ -x "$out/control/postinst" ] || fail "no postinst"
sh -n "$out/control/postinst" && sh -n "$out/control/postrm" || fail "install scripts do not parse"

echo "Depends: $depends"
echo "debian package: 1 passed, 0 failed"
