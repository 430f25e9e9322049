#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installer under Wine: installs silently (/S) into a Wine prefix of its own, the programs
# start from the installed folder and print their version, the uninstaller is listed where the
# system's Apps list looks, and it removes everything silently.
#
#   tests/windows/wine_install.sh WINDOWS_BUILD SETUP.EXE
set -uo pipefail
windows=$(cd "$1" && pwd)
setup=$(realpath "$2")
run=$windows/wine-run
[ -f "$setup" ] || { echo "FAIL: no installer at $setup (scripts/windows/build.sh makes it)"; exit 1; }
export WINEPREFIX=$(mktemp -d /tmp/vfd-wine-install-XXXXXX)
trap 'rm -rf "$WINEPREFIX"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The installed programs must find their own DLLs and plugins, not the build's.
export VFD_WINE_BARE=1
"$run" "$setup" /S
folder="$WINEPREFIX/drive_c/Program Files/VFD Tools"
for f in zoravel.exe tymbrik.exe vfdctl.exe vfdsim.exe uninstall.exe Qt6Core.dll Qt6Network.dll \
  platforms/qwindows.dll \
  styles/qwindowsvistastyle.dll sqldrivers/qsqlite.dll sqldrivers/qsqlpsql.dll libpq.dll \
  libssl-3-x64.dll libcrypto-3-x64.dll libstdc++-6.dll LICENSE.txt 80-9F; do
  [ -f "$folder/$f" ] || fail "the installer left out $f"
done
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VFD Tools"
for f in Zoravel.lnk Tymbrik.lnk "Virtual display (rfc2217 port 4001).lnk"; do
  [ -f "$menu/$f" ] || fail "no Start-menu entry $f"
done
[ "$failures" -eq 0 ] && echo "ok:   installed silently, with its Start-menu entries"

# Run from the installed folder alone: Qt, its plugins and the compiler's runtime come from there.
for exe in vfdctl zoravel tymbrik; do
  out=$("$run" "C:\\Program Files\\VFD Tools\\$exe.exe" --version 2>&1)
  if grep -q "3\.[0-9]" <<<"$out"; then
    echo "ok:   the installed $exe starts: $(head -1 <<<"$out")"
  else
    fail "the installed $exe did not start: $out"
  fi
done

# The line database's driver, libpq and OpenSSL load from there too: with no server on port 1,
# libpq itself says so.
out=$(timeout 120 "$run" "C:\\Program Files\\VFD Tools\\tymbrik.exe" --line-database-setup \
  "hostaddr=127.0.0.1 port=1 dbname=postgres user=nobody" 2>&1)
if grep -q 'port 1 failed' <<<"$out"; then
  echo "ok:   the installed tymbrik reaches for the line database through its own libpq"
else
  fail "the installed tymbrik could not use its PostgreSQL driver: $out"
fi

# The virtual display from the zip, as a developer on Windows unpacks it, answers a Linux client
# over the network: pyserial's raw and RFC 2217 clients (Debian's python3-serial) ask its
# identity and put text on its glass.
zip=$(dirname "$setup")/$(basename "$setup" -setup.exe).zip
unpacked="$WINEPREFIX/drive_c/unpacked"
mkdir -p "$unpacked" && unzip -q "$zip" -d "$unpacked" || fail "cannot unpack $zip"
vfdsim_exe=$(ls "$unpacked"/*/vfdsim.exe 2>/dev/null | head -1)
for how in listen rfc2217; do
  [ -n "$vfdsim_exe" ] || { fail "the zip holds no vfdsim.exe"; break; }
  port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  log="$WINEPREFIX/vfdsim-$how.log"
  "$run" "$vfdsim_exe" --headless "--$how" "$port" --state 'C:\display.vfd' >"$log" 2>&1 &
  sim=$!
  for _ in $(seq 100); do
    grep -q "listening on" "$log" && break
    sleep 0.2
  done
  url=$([ "$how" = listen ] && echo socket || echo rfc2217)://127.0.0.1:$port
  answer=$(timeout 30 /usr/bin/python3 -c '
import serial, sys
s = serial.serial_for_url(sys.argv[1], baudrate=9600, timeout=5)
s.write(b"\x1d\x49\x02")
print(s.read(8).decode("latin-1"))
s.write(b"\x1b\x40FROM LINUX")
s.flush()
s.close()' "$url" 2>&1)
  for _ in $(seq 50); do
    grep -q "|FROM LINUX" "$log" && break
    sleep 0.1
  done
  if [ "$answer" = "PID:3524" ] && grep -q "|FROM LINUX" "$log"; then
    echo "ok:   vfdsim.exe --headless --$how from the zip answers a Linux client ($url)"
  else
    fail "vfdsim.exe --$how did not answer a Linux client: $answer; it printed: $(tail -5 "$log")"
  fi
  kill "$sim" 2>/dev/null
  wait "$sim" 2>/dev/null
done
/usr/lib/wine/wineserver -k 2>/dev/null
/usr/lib/wine/wineserver -w

if "$run" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\vfd-tools' \
  /v UninstallString 2>/dev/null | grep -q uninstall.exe; then
  echo "ok:   the uninstaller is listed in the Apps list"
else
  fail "the uninstaller is not listed"
fi

# NSIS's uninstaller copies itself away and returns at once; wait for it to finish.
"$run" "C:\\Program Files\\VFD Tools\\uninstall.exe" /S
/usr/lib/wine/wineserver -w
if [ -e "$folder/zoravel.exe" ] || [ -e "$menu" ]; then
  fail "the uninstaller left the programs or the Start-menu entries behind"
else
  echo "ok:   uninstalled silently"
fi

[ "$failures" -eq 0 ] || { echo "$failures installer checks failed"; exit 1; }
echo "the installer passed"
