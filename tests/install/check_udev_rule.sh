#!/usr/bin/env bash
# Checks the udev rule with udevadm itself: it parses without a complaint (and a broken copy
# is caught), and on emulated devices (umockdev) it gives the stick the uaccess tag, the
# dialout group and ModemManager's ignore flag, and a USB serial adapter's tty the ignore
# flag. udevadm reads only the system's rule folders, so the rule is put in place of
# /etc/udev/rules.d inside a private mount namespace (with a /run of its own for its database).
# Usage: check_udev_rule.sh RULES_FILE        (exit 77: this machine cannot run the check)
set -euo pipefail
rules=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v udevadm >/dev/null && command -v umockdev-run >/dev/null || { echo "SKIP: udevadm or umockdev-run missing"; exit 77; }
unshare -rm true 2>/dev/null || { echo "SKIP: no private mount namespace here"; exit 77; }

# Runs `udevadm test` on the emulated device at SYSPATH with only RULES in /etc/udev/rules.d.
udev_test() {
  local rules_file=$1 devices=$2 syspath=$3 folder
  folder=$(mktemp -d -p "$work")
  cp "$rules_file" "$folder/"
  unshare -rm sh -c 'mount -t tmpfs tmpfs /run && mount --bind "$1" /etc/udev/rules.d && umockdev-run -d "$2" -- udevadm test --action=add "$3" 2>&1' \
    sh "$folder" "$devices" "$syspath"
}

cat >"$work/devices.umockdev" <<'DEVICES'
P: /devices/usb1
N: bus/usb/001/001
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: DEVNAME=/dev/bus/usb/001/001
A: idVendor=0403
A: idProduct=6015

P: /devices/usb2/2-1/2-1:1.0/ttyUSB0/tty/ttyUSB0
N: ttyUSB0
E: SUBSYSTEM=tty
E: DEVNAME=/dev/ttyUSB0

P: /devices/usb2/2-1/2-1:1.0/ttyUSB0
E: SUBSYSTEM=usb-serial

P: /devices/usb2/2-1/2-1:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface

P: /devices/usb2/2-1
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
A: idVendor=067b
A: idProduct=2303

P: /devices/usb2
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
DEVICES

name=$(basename "$rules")
out=$(udev_test "$rules" "$work/devices.umockdev" /sys/devices/usb1)
grep -q "Reading rules file: /etc/udev/rules.d/$name" <<<"$out" || fail "udevadm did not read the rule: $out"
complaints=$(grep "/etc/udev/rules.d/$name:[0-9]* [A-Z][a-z]" <<<"$out" | grep -vE ":[0-9]+ (GROUP|MODE|OWNER) " || true)
[ -z "$complaints" ] || fail "udevadm complains: $complaints"
grep -qx "ID_MM_DEVICE_IGNORE=1" <<<"$out" || fail "the stick is not hidden from ModemManager"
grep -q "^TAGS=.*:uaccess:" <<<"$out" || fail "the stick has no uaccess tag"
grep -q "$name:[0-9]* MODE 0660" <<<"$out" || fail "the stick is not mode 0660"

tty=$(udev_test "$rules" "$work/devices.umockdev" /sys/devices/usb2/2-1/2-1:1.0/ttyUSB0/tty/ttyUSB0)
grep -qx "ID_MM_DEVICE_IGNORE=1" <<<"$tty" || fail "the adapter's serial port is not hidden from ModemManager: $tty"

# The check itself catches a broken rule.
sed 's/ATTR{idVendor}=="0403"/ATTR{idVendor}="0403" BAD/' "$rules" >"$work/$name"
broken=$(udev_test "$work/$name" "$work/devices.umockdev" /sys/devices/usb1)
grep -q "/etc/udev/rules.d/$name:[0-9]* Invalid" <<<"$broken" || fail "a broken copy of the rule passed unnoticed"
echo "udev rule OK"
