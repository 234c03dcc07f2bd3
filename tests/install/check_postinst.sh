#!/usr/bin/env bash
# Runs the package's install scripts against a scratch root (KELVARO_DATA_DIR points them
# there): configure makes the data folder (group dialout, setgid 2775) and keeps what is in
# it; purge removes it only when empty; remove leaves it alone.
# Usage: check_postinst.sh DIR_WITH_POSTINST_AND_POSTRM
# Needs root for chgrp (or fakeroot); skipped (exit 77) without either.
set -euo pipefail
scripts=$1
run=()
if [ "$(id -u)" -ne 0 ]; then
  command -v fakeroot >/dev/null || { echo "neither root nor fakeroot: skipped"; exit 77; }
  run=(fakeroot)
fi
getent group dialout >/dev/null || { echo "no group dialout: skipped"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# udevadm is replaced by a stub that notes its calls: the machine's udev stays untouched.
mkdir "$scratch/bin"
printf '#!/bin/sh\necho "$*" >>"%s/udevadm.calls"\n' "$scratch" >"$scratch/bin/udevadm"
chmod +x "$scratch/bin/udevadm"
export PATH=$scratch/bin:$PATH KELVARO_DATA_DIR=$scratch/var/lib
folder=$KELVARO_DATA_DIR/Pellorin/Kelvaro
script() { "${run[@]}" sh "$scripts/$1" "$2" || fail "$1 $2 exited with $?"; }

script postinst configure
for dir in "$folder" "$(dirname "$folder")"; do
  [ -d "$dir" ] || fail "postinst made no $dir"
  [ "$(stat -c %a "$dir")" = 2775 ] || fail "$dir mode $(stat -c %a "$dir"), expected 2775"
  [ -n "${run[*]}" ] || [ "$(stat -c %G "$dir")" = dialout ] || fail "$dir group $(stat -c %G "$dir"), expected dialout"
done
[ -z "$(ls -A "$folder")" ] || fail "postinst put files into the data folder"

# An upgrade runs configure again: the configuration file stays as it was.
echo 'COM  3;' >"$folder/Kelvaro.ini"
script postinst configure
[ "$(cat "$folder/Kelvaro.ini")" = 'COM  3;' ] || fail "postinst changed Kelvaro.ini"

script postrm remove
script postrm purge
[ -f "$folder/Kelvaro.ini" ] || fail "purge deleted the configuration file"
rm "$folder/Kelvaro.ini"
script postrm remove
[ -d "$folder" ] || fail "remove (without purge) deleted the data folder"
script postrm purge
[ ! -e "$(dirname "$folder")" ] || fail "purge left the empty data folder"
[ -d "$KELVARO_DATA_DIR" ] || fail "purge removed more than the data folder"

echo "package scripts: 1 passed, 0 failed"
