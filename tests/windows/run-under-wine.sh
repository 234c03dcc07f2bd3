#!/usr/bin/env bash
# The Windows build's tests under Wine on a virtual display: the unit tests (ctest), then end
# to end against kelvaro-sim on COM5: kelvaro-cli.exe read and apply, kelvaro.exe connecting and
# reading the dongle (screenshot kept), the wireless path through the D2XX calls (a stand-in
# ftd2xx.dll relays them to the simulator's stick on a TCP port: Wine has no Unix sockets), the
# window's title on code page 1252 and the system's own dialogs (screenshots kept), and the
# installer: its pages (screenshots kept), what it creates and the rights it gives, refusing
# while Kelvaro runs, an update over an earlier installation, and the uninstaller. Each step
# checks what the program did (its output, the simulator's log, files), never only an exit
# code: a Windows program that cannot start may still exit 0 under Wine.
# Usage: tests/windows/run-under-wine.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
# (the first as packaging/build-windows leaves it; the second holds kelvaro-sim).
set -euo pipefail
build=$(cd "$1" && pwd)
sim=$(cd "$2" && pwd)/kelvaro-sim
cross=$build/cross
work=$build/wine-test
installer=$(ls "$build"/kelvaro-setup-*.exe | tail -1)
rm -rf "$work" && mkdir -p "$work"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
: "${DISPLAY:?run under xvfb-run}"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Ctrl+Q to a Kelvaro window until it is gone (a key sent before the window has the focus is
# lost).
quit_window() {
  for _ in $(seq 20); do
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus "$1" >/dev/null 2>&1 || true
    xdotool key --window "$1" ctrl+q >/dev/null 2>&1 || true
    for _ in $(seq 10); do xdotool getwindowname "$1" >/dev/null 2>&1 || return 0; sleep 0.1; done
  done
  fail "a Kelvaro window did not close on Ctrl+Q"
}
step() { echo "== $* ($((SECONDS - start)) s)"; }
start=$SECONDS

step "prefix"
wineboot -i >/dev/null 2>&1
# A Western European Windows: ANSI code page 1252, where UTF-8 handed to an A call reads
# "ORVELTÂ®".
wine reg add 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP /d 1252 /f >/dev/null 2>&1
wineserver -w
# One wineserver for the whole run, and Wine's own services started before ctest: started by
# the first test they would keep ctest's output pipe open until its time-out.
wineserver -f -p &
server=$!
pids+=($server)
wine cmd /c exit 0 </dev/null >/dev/null 2>&1

step "unit tests"
(cd "$cross" && timeout 600 ctest -j2 --output-on-failure) || fail "unit tests under Wine"

step "simulator on COM5"
"$sim" --ports-dir "$work/ports" --com 5 --own-pty --stick-tcp 0 >"$work/sim.out" 2>"$work/sim.log" &
pids+=($!)
for _ in $(seq 50); do grep -q READY "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
pty=$(sed -n 's/.*pty=\([^ ]*\).*/\1/p' "$work/sim.out")
[ -n "$pty" ] || fail "kelvaro-sim did not start: $(cat "$work/sim.log")"
ln -sfn "$pty" "$WINEPREFIX/dosdevices/com5"
# Linux drops the parity of a pty but keeps the input parity check Wine set with it; Wine then
# refuses the next even-parity setting. Each program finds the line as a fresh pty has it.
fresh_line() { stty -F "$pty" -inpck; }
frames() { grep -c "$1" "$work/sim.log" || true; }
# The program's main window, once mapped (at most 10 s); empty when it never is.
main_window() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name 'InstallTool' 2>/dev/null | head -1 | grep . && return
    sleep 0.1
  done
}

step "kelvaro-cli.exe read"
fresh_line
wine "$cross/kelvaro-cli.exe" read --port COM5 >"$work/site.json" 2>"$work/cli.err" || fail "read: $(cat "$work/cli.err")"
grep -q '"format": "kelvaro-site"' "$work/site.json" || fail "read printed no site document"
grep -q '"id": "12345678"' "$work/site.json" || fail "the site document has no dongle"
[ "$(grep -c '"slot": ' "$work/site.json")" = 4 ] || fail "the site document has not four meter slots"

step "kelvaro-cli.exe read --port com5 (a port name in lower case)"
fresh_line
wine "$cross/kelvaro-cli.exe" read --port com5 >"$work/site-lower.json" 2>>"$work/cli.err" || fail "read --port com5: $(cat "$work/cli.err")"
grep -q '"id": "12345678"' "$work/site-lower.json" || fail "read --port com5 found no dongle"
missing=$(wine "$cross/kelvaro-cli.exe" read --port com9 2>&1 || true)
case $missing in *com9*) ;; *) fail "a missing port is not named: $missing" ;; esac

step "kelvaro-cli.exe apply"
sed '0,/"t1": 900/s//"t1": 600/' "$work/site.json" >"$work/changed.json"
fresh_line
wine "$cross/kelvaro-cli.exe" apply "$(winepath -w "$work/changed.json")" --port COM5 >"$work/apply.out" 2>&1 ||
  fail "apply: $(cat "$work/apply.out")"
fresh_line
wine "$cross/kelvaro-cli.exe" read --port COM5 >"$work/after.json" 2>>"$work/cli.err"
[ "$(grep -c '"t1": 600' "$work/after.json")" = 1 ] || fail "meter slot 1 did not read back as set"
grep -q 'set meter 1' "$work/sim.log" || fail "the simulator took no meter setting"

step "kelvaro.exe on COM5"
data_dir="$WINEPREFIX/drive_c/ProgramData/Pellorin/Kelvaro"
mkdir -p "$data_dir"
printf 'COM  5;\r\n' >"$data_dir/Kelvaro.ini"
gets_before=$(frames 'get dongle settings')
fresh_line
wine "$cross/kelvaro.exe" --port COM5 >"$work/gui.out" 2>&1 &
gui=$!
pids+=($gui)
window=$(main_window)
[ -n "$window" ] || fail "kelvaro.exe mapped no window: $(cat "$work/gui.out")"
version=${installer##*kelvaro-setup-}
version=${version%.exe}
title=$(xdotool getwindowname "$window")
[ "$title" = "ORVELT® tessaro InstallTool - Ver $version" ] ||
  fail "the title on code page 1252 reads '$title' (bytes:$(printf %s "$title" | od -An -tx1 | tr -d '\n'))"
# The window's big icon (task bar, Alt+Tab) as Wine hands it on: the 48-pixel PNG, not FOX's
# 32-pixel "PNG" placeholder.
xprop -id "$window" _NET_WM_ICON 2>/dev/null | grep -aq 'Icon (48 x 48)' ||
  fail "the window's big icon is not the 48-pixel icon: $(xprop -id "$window" _NET_WM_ICON 2>&1 | grep -a 'Icon (' | head -3)"
sleep 1
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus "$window"
xdotool key alt+c   # Connect (Main page)
sleep 1
xdotool key alt+d   # the Dongle page
sleep 0.5
xdotool key alt+g   # Get Dongle Settings
for _ in $(seq 50); do [ "$(frames 'get dongle settings')" -gt "$gets_before" ] && break; sleep 0.1; done
sleep 1
import -window root "$build/kelvaro-wine.png"
[ "$(frames 'get dongle settings')" -gt "$gets_before" ] || fail "kelvaro.exe sent no Get dongle on COM5 (screenshot: $build/kelvaro-wine.png)"

step "the system's dialogs: choosing the firmware file, the warning box, modal to the window"
# A visible window whose name is exactly $1, waited for (at most 10 s); empty when none.
named_window() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 | grep . && return
    sleep 0.1
  done
}
xdotool key ctrl+l   # Dongle Update
update=$(named_window "Upgrade Dongle software")
[ -n "$update" ] || fail "the update dialog did not open"
xdotool key Return   # UPGRADE, which holds the focus
chooser=$(named_window "Open")
[ -n "$chooser" ] || fail "Windows' open dialog did not open (screenshot: $build/kelvaro-wine-open.png)"
sleep 1
import -window root "$build/kelvaro-wine-open.png"
xdotool key Escape
warning=$(named_window "Error")
[ -n "$warning" ] || fail "the system's box \"Error\" did not follow the cancelled choice"
# A click on the main window while the box is open: the box stays in front and keeps the keys.
xdotool mousemove --window "$window" 200 300 click 1
sleep 1
import -window root "$build/kelvaro-wine-warning.png"
xdotool search --onlyvisible --name '^Error$' >/dev/null || fail "the box went away on a click on the main window"
xdotool key Return
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Error$' >/dev/null || break; sleep 0.1; done
xdotool search --onlyvisible --name '^Error$' >/dev/null && fail "the box did not take the Return key (screenshot: $build/kelvaro-wine-warning.png)"
xdotool key Escape   # closes the update dialog
sleep 0.5
xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$gui" 2>/dev/null || break; sleep 0.1; done
kill -0 "$gui" 2>/dev/null && fail "kelvaro.exe did not end on Ctrl+Q"

step "kelvaro-cli.exe read through the D2XX driver"
board=2ed2-21000001-01-0e
wine "$cross/kelvaro-cli.exe" read --stick --board $board >"$work/no-driver.out" 2>&1 || true
grep -q 'D2XX driver is not installed' "$work/no-driver.out" ||
  fail "without ftd2xx.dll the stick was not reported as a missing driver: $(cat "$work/no-driver.out")"
# The programs load ftd2xx.dll only from their own folder or System32: the stand-in goes beside them.
wireless=$work/wireless
mkdir -p "$wireless"
cp "$cross/kelvaro-cli.exe" "$cross/kelvaro.exe" "$cross/d2xx-stand-in/ftd2xx.dll" "$wireless/"
stick_port=$(sed -n 's/.*stick-tcp=127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sim.out")
[ -n "$stick_port" ] || fail "kelvaro-sim names no stick port: $(cat "$work/sim.out")"
export KELVARO_D2XX_STICK=127.0.0.1:$stick_port
selects_before=$(frames 'stick select')
wine "$wireless/kelvaro-cli.exe" read --stick --board $board >"$work/wireless.json" 2>"$work/wireless.err" ||
  fail "read --stick: $(cat "$work/wireless.err")"
grep -q '"format": "kelvaro-site"' "$work/wireless.json" || fail "read --stick printed no site document"
grep -q '"id": "21000001"' "$work/wireless.json" || fail "the site document through the stick is not board 1's"
[ "$(grep -c '"slot": ' "$work/wireless.json")" = 4 ] || fail "the site document through the stick has not four meter slots"
grep -q "stick <- .*code 81 stick select" "$work/sim.log" && [ "$(frames 'stick select')" -gt "$selects_before" ] ||
  fail "the simulator's stick saw no board selection"
grep -q "stick <- .*get meter settings" "$work/sim.log" || fail "the simulator's stick relayed no meter slot"

step "kelvaro.exe choosing WIRELESS through the D2XX driver"
scans_before=$(frames 'stick scan')
wine "$wireless/kelvaro.exe" >"$work/gui-wireless.out" 2>&1 &
gui=$!
pids+=($gui)
window=$(main_window)
[ -n "$window" ] || fail "kelvaro.exe mapped no window: $(cat "$work/gui-wireless.out")"
sleep 1
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus "$window"
xdotool key alt+i   # Run the WIRELESS Application
sleep 1
xdotool key alt+n   # Find boards in range
for _ in $(seq 50); do [ "$(frames 'scan reply')" -ge 2 ] && break; sleep 0.1; done
sleep 2
import -window root "$build/kelvaro-wine-wireless.png"
[ "$(frames 'stick scan')" -gt "$scans_before" ] ||
  fail "kelvaro.exe sent no board search through the stick (screenshot: $build/kelvaro-wine-wireless.png)"
[ "$(frames 'scan reply')" -ge 2 ] || fail "the simulator's stick answered the search with fewer than two boards"
xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$gui" 2>/dev/null || break; sleep 0.1; done
kill -0 "$gui" 2>/dev/null && fail "kelvaro.exe did not end on Ctrl+Q"

step "installer: its pages, clicked through"
# From here `wineserver -w` waits for the programs: the persistent wineserver must go first.
wineserver -k
wait "$server" 2>/dev/null || true
program_dir="$WINEPREFIX/drive_c/Program Files/Kelvaro"
rm -rf "$data_dir"
setup_window() {
  for _ in $(seq 150); do
    xdotool search --onlyvisible --name "^Kelvaro $version Setup" 2>/dev/null | head -1 | grep . && return
    sleep 0.1
  done
}
page() {  # the setup window in front, a screenshot of page $1, then a key
  local setup
  setup=$(setup_window)
  [ -n "$setup" ] || fail "the installer shows no window on its $1 page"
  xdotool windowactivate --sync "$setup" >/dev/null 2>&1 || xdotool windowfocus "$setup"
  sleep 1
  import -window root "$build/kelvaro-wine-setup-$1.png"
  xdotool key "$2"
}
wine "$installer" >/dev/null 2>&1 &
page welcome Return
page folder Return
for _ in $(seq 100); do [ -f "$program_dir/uninstall.exe" ] && break; sleep 0.1; done
sleep 2
page finish Return   # "Run Kelvaro" is ticked: Finish starts the program
window=$(main_window)
[ -n "$window" ] || fail "Finish with \"Run Kelvaro\" started no Kelvaro (screenshot: $build/kelvaro-wine-setup-finish.png)"
sleep 1
import -window root "$build/kelvaro-wine-first-start.png"
quit_window "$window"
wineserver -w

step "installer: the files, the data folder, the login key and their rights"
for f in kelvaro.exe kelvaro-cli.exe uninstall.exe README.txt; do [ -f "$program_dir/$f" ] || fail "the installer put no $f"; done
[ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kelvaro.lnk" ] || fail "no Start-menu entry"
[ "$(grep -c $'\r$' "$program_dir/README.txt")" = "$(wc -l <"$program_dir/README.txt")" ] || fail "README.txt has lines without CR LF"
[ -f "$data_dir/Kelvaro.ini" ] && [ ! -s "$data_dir/Kelvaro.ini" ] || fail "the installer made no empty Kelvaro.ini"
grep -qE '^[0-9a-f]{32}'$'\r''$' "$data_dir/loginkey" || fail "the login key is not 32 hexadecimal digits: $(od -c "$data_dir/loginkey" | head -3)"
key_before=$(cat "$data_dir/loginkey")
access=$(wine "$cross/show_access.exe" 'C:\ProgramData\Pellorin\Kelvaro' 'C:\ProgramData\Pellorin\Kelvaro\loginkey' 2>&1)
echo "$access" | sed 's/^/    /'
folder_access=$(echo "$access" | grep -i 'Kelvaro: ')
key_access=$(echo "$access" | grep -i 'loginkey: ')
# Wine 8 takes the access lists (SetFileSecurityW succeeds, so the installer went on) but
# reports its own default for every file (SYSTEM and the prefix's user): only a list that lets
# every user read the key can be caught here; the lists themselves need a real Windows.
[ -n "$folder_access" ] && [ -n "$key_access" ] || fail "no access list was reported: $access"
case $key_access in *";;;BU)"* | *";;;WD)"* | *";;;AU)"*) fail "users may read the login key: $key_access" ;; esac
size=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvaro' /v EstimatedSize 2>/dev/null | tr -d '\r' | awk '/EstimatedSize/ {print $3}')
[ -n "$size" ] && [ "$((size))" -gt 1000 ] || fail "the uninstall entry has no EstimatedSize in KB: '$size'"

step "installer and uninstaller refuse while Kelvaro runs"
version_out=$(wine "C:\\Program Files\\Kelvaro\\kelvaro-cli.exe" --version 2>&1)
case $version_out in *[0-9].[0-9]*) ;; *) fail "the installed kelvaro-cli.exe did not run: $version_out" ;; esac
printf 'COM  5;\r\n' >"$data_dir/Kelvaro.ini"
wine "C:\\Program Files\\Kelvaro\\kelvaro.exe" >/dev/null 2>&1 &
window=$(main_window)
[ -n "$window" ] || fail "the installed kelvaro.exe mapped no window"
rc=0
wine "$installer" /S || rc=$?
[ "$rc" = 3 ] || fail "the installer went on while Kelvaro ran (exit code $rc)"
# The uninstaller runs from a copy in %TEMP% and its exit code is lost: what it left shows
# whether it went on (it would have removed README.txt, itself and the uninstall entry).
wine "$program_dir/uninstall.exe" /S
for _ in $(seq 300); do pgrep -f 'Au_\.exe' >/dev/null || break; sleep 0.1; done
quit_window "$window"
wineserver -w
for f in kelvaro.exe README.txt uninstall.exe; do
  [ -f "$program_dir/$f" ] || fail "the uninstaller went on while Kelvaro ran: $f is gone"
done
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvaro' >/dev/null 2>&1 ||
  fail "the uninstaller went on while Kelvaro ran: the uninstall entry is gone"

step "an update over the earlier installation keeps the data"
wine "$installer" /S
wineserver -w
[ "$(cat "$data_dir/loginkey")" = "$key_before" ] || fail "the update changed the login key"
[ "$(cat "$data_dir/Kelvaro.ini")" = $'COM  5;\r' ] || fail "the update changed Kelvaro.ini"
wine "C:\\Program Files\\Kelvaro\\uninstall.exe" /S
wineserver -w
[ ! -e "$program_dir/kelvaro.exe" ] || fail "the uninstaller left kelvaro.exe"
[ -f "$data_dir/Kelvaro.ini" ] || fail "the uninstaller removed the user's Kelvaro.ini"

step "the folder of an earlier installation is remembered; purging removes the data and settings"
other_dir="$WINEPREFIX/drive_c/Tools/Kelvaro"
wine "$installer" /S '/D=C:\Tools\Kelvaro'
wineserver -w
[ -f "$other_dir/kelvaro.exe" ] || fail "the installer did not install into the folder given"
rm "$other_dir/README.txt"
wine "$installer" /S
wineserver -w
[ -f "$other_dir/README.txt" ] || fail "the update did not go to the earlier installation's folder"
[ ! -e "$program_dir/kelvaro.exe" ] || fail "the update went to the default folder instead of the earlier one"
wine 'C:\Tools\Kelvaro\kelvaro.exe' >/dev/null 2>&1 &
window=$(main_window)
[ -n "$window" ] || fail "kelvaro.exe in C:\\Tools\\Kelvaro mapped no window"
quit_window "$window"
wineserver -w
# The toolkit keeps settings there once it has any to keep (its file dialog's, on Linux): one
# stands in for them.
wine reg add 'HKCU\Software\Kelvaro\kelvaro\SETTINGS' /v listformat /d 2 /f >/dev/null 2>&1
wine 'C:\Tools\Kelvaro\uninstall.exe' /S /PURGE '_?=C:\Tools\Kelvaro'
wineserver -w
[ ! -e "$data_dir" ] || fail "uninstall /PURGE left the data folder"
wine reg query 'HKCU\Software\Kelvaro' >/dev/null 2>&1 && fail "uninstall /PURGE left HKCU\\Software\\Kelvaro"

step "all Windows tests passed"
