#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows programs end to end under Wine, through the Windows serial API as Wine implements
# it: the virtual display runs on Linux, and the Wine prefix's COM5 is its pseudo-terminal.
# Each case runs the Windows build of a program and checks what it said and what the display
# shows.
#
#   tests/windows/wine_e2e.sh LINUX_BUILD WINDOWS_BUILD
#
# LINUX_BUILD holds the virtual display (apps/vfdsim/vfdsim); WINDOWS_BUILD the cross build
# (the .exe files, which Qt puts together in its top folder, and wine-run).
set -uo pipefail
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
vfdsim=$linux/apps/vfdsim/vfdsim
run=$windows/wine-run
for need in "$vfdsim" "$run" "$windows/vfdctl.exe" "$windows/tymbrik_station.exe" \
  "$windows/tymbrik.exe"; do
  [ -e "$need" ] || { echo "FAIL: $need is missing (build both trees first)"; exit 1; }
done

scratch=$(mktemp -d /tmp/vfd-wine-e2e-XXXXXX)
# The line database's server runs as a user of its own, who must enter it.
chmod 755 "$scratch"
export XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$XDG_RUNTIME_DIR"
export WINEPREFIX=$windows/wine
sim_pid=
failures=0
# fail WHAT: a case failed; the run goes on and fails at its end.
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
. "$(dirname "$0")/line_server.sh"
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  [ -n "${stopped_backend:-}" ] && kill -CONT "$stopped_backend" 2>/dev/null
  [ -n "${stopper:-}" ] && kill "$stopper" 2>/dev/null
  [ -n "${lock_pid:-}" ] && kill "$lock_pid" 2>/dev/null
  line_server_stop
  rm -rf "$scratch"
}
trap cleanup EXIT

# Starts the virtual display on port 5 and links Wine's COM5 to its pseudo-terminal.
start_display() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  : >"$scratch/display.txt"
  "$vfdsim" --headless --port 5 --state "$scratch/display.bin" "$@" >"$scratch/display.txt" 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do
    grep -q "Virtual display on" "$scratch/display.txt" && break
    sleep 0.1
  done
  local pty
  pty=$(sed -n 's/.*Virtual display on .* (\(\/dev\/[^)]*\)).*/\1/p' "$scratch/display.txt" | head -1)
  if [ -z "$pty" ]; then
    echo "FAIL: the virtual display did not start:"
    cat "$scratch/display.txt"
    exit 1
  fi
  # Wine's own way to give a port a device: its mount manager makes the dosdevices link and
  # lists the port among the system's serial ports (where QueryDosDevice and the port search
  # find it) when Wine next starts. A link made by hand opens, but the system does not list it.
  "$run" reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$pty" /f >/dev/null 2>&1
  /usr/lib/wine/wineserver -k 2>/dev/null || true
}

# check NAME EXPECTED-EXIT-CODE TEXT-THE-OUTPUT-HAS -- COMMAND...
check() {
  local name=$1 code=$2 want=$3
  shift 4
  local out status
  out=$(cd "$scratch" && timeout 120 "$run" "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$code" ] || ! grep -qF -- "$want" <<<"$out"; then
    fail "$name (exit code $status, expected $code; expected \"$want\" in:)"
    sed 's/^/    /' <<<"$out"
    return 1
  fi
  echo "ok:   $name"
}

# The display has shown TEXT since the mark.
shows() {
  local name=$1 want=$2
  for _ in $(seq 30); do
    tail -c +"$mark" "$scratch/display.txt" | grep -qF -- "$want" && { echo "ok:   $name"; return 0; }
    sleep 0.1
  done
  fail "$name: the display did not show \"$want\":"
  tail -c +"$mark" "$scratch/display.txt" | tail -5 | sed 's/^/    /'
}
mark_display() { mark=$(($(stat -c %s "$scratch/display.txt") + 1)); }

vfdctl=$windows/vfdctl.exe
station=$windows/tymbrik_station.exe

start_display
check "identity through COM5" 0 "PID:3524" -- "$vfdctl" identify --port "Com 5"
check "serial number through COM5" 0 "VD" -- "$vfdctl" serial --port "Com 5"

check "make a settings file" 0 "" -- "$vfdctl" make --message1 "WINE COM5" -o made.vfd
check "download through COM5" 0 "" -- "$vfdctl" download made.vfd --port "Com 5"
check "upload through COM5" 0 "" -- "$vfdctl" upload back.vfd --port "Com 5"
if cmp -s "$scratch/made.vfd" "$scratch/back.vfd"; then
  echo "ok:   the settings read back are the ones downloaded"
else
  fail "the settings read back differ from the ones downloaded"
fi

mark_display
check "text through COM5" 0 "" -- "$vfdctl" text --port "Com 5" "HELLO FROM WINE"
shows "the display shows the text" "HELLO FROM WINE"

# Tymbrik's window, offscreen, its operator pressing OK: the range test and the screen test.
mark_display
check "range test (Send 0x80-0x9F) in Tymbrik's window" 0 "done" -- \
  "$station" --records 'Z:'"$scratch"'/records.sqlite' --port 5 --click Command3
shows "the display shows code page 437's upper half" "ÇüéâäàåçêëèïîìÄÅ"
mark_display
check "screen test in Tymbrik's window" 0 "shown OK!" -- \
  "$station" --records 'Z:'"$scratch"'/records.sqlite' --port 5 --runs 1
shows "the display showed all dots on" "████████████████████"

# The line database over TLS: a PostgreSQL server on this machine, set up from Windows by its
# administrator; the Windows station sends the screen test's record with verify-full.
tymbrik=$windows/tymbrik.exe
records='Z:'"$scratch"'/records.sqlite'
if line_server_start "$scratch/line"; then
  # The server's address is given as such (hostaddr), and its name only for the certificate
  # check: under Wine 8, a program that had libpq look up "localhost" and then sent a record
  # was seen to hang in its exit, in libstdc++'s unloading, on some servers and not on others.
  tls="hostaddr=127.0.0.1 port=$line_port dbname=postgres sslmode=verify-full sslrootcert=Z:$line_ca"
  # The passwords go in the environment, as the connection text may not hold them.
  PGPASSWORD=$line_password check "line database set up from Windows" 0 "" -- \
    "$tymbrik" --line-database-setup "host=localhost $tls user=$line_admin"
  line_sql "CREATE ROLE station5 LOGIN PASSWORD 'station-5-pw' IN ROLE vfd_station" >/dev/null
  export PGPASSWORD=station-5-pw
  station="$tls user=station5"
  check "verify-full refuses a certificate made out to another name" 3 \
    "does not match host name" -- "$tymbrik" --records "$records" \
    --line-database "host=127.0.0.1 $station" --send

  # The server stops answering in the middle of a send: the table is held by another session,
  # and the station's own server process is stopped while it waits, so that nothing on the
  # server (not even its statement timeout) can answer. The station gives up after its deadline.
  line_sql "BEGIN; LOCK TABLE vfd_test_records IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(120)" \
    >/dev/null 2>&1 &
  lock_pid=$!
  for _ in $(seq 100); do
    [ "$(line_sql "SELECT count(*) FROM pg_locks WHERE granted AND mode = 'AccessExclusiveLock'
                   AND relation = 'vfd_test_records'::regclass")" = 1 ] && break
    sleep 0.1
  done
  (
    for _ in $(seq 300); do
      pid=$(line_sql "SELECT pid FROM pg_stat_activity WHERE usename = 'station5' AND
                      wait_event_type = 'Lock'" 2>/dev/null | head -1)
      [ -n "$pid" ] && { kill -STOP "$pid"; echo "$pid" >"$scratch/stopped"; exit 0; }
      sleep 0.1
    done
  ) &
  stopper=$!
  SECONDS=0
  check "a server that stops answering is given up on" 3 "the server does not answer" -- \
    "$tymbrik" --records "$records" --line-database "host=localhost $station" --send
  took=$SECONDS
  kill "$stopper" 2>/dev/null
  wait "$stopper" 2>/dev/null
  stopper=
  stopped_backend=$(cat "$scratch/stopped" 2>/dev/null)
  if [ -n "$stopped_backend" ]; then
    kill -CONT "$stopped_backend"
    # The deadline is 10 s; Wine's start and a loaded machine add a few.
    if [ "$took" -le 30 ]; then
      echo "ok:   given up on after $took s (the deadline is 10 s)"
    else
      fail "given up on only after $took s (the deadline is 10 s)"
    fi
  else
    fail "the station's server process was never seen waiting on the table"
  fi
  line_sql "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(120)%'
            AND pid <> pg_backend_pid()" >/dev/null
  wait "$lock_pid" 2>/dev/null
  stopped_backend= lock_pid=

  check "the record sent over TLS" 0 "1 sent to station5@localhost" -- \
    "$tymbrik" --records "$records" --line-database "host=localhost $station" --send
  unset PGPASSWORD
  # The one screen test, with the virtual display's answer to it.
  kept=$(line_sql "SELECT count(*) || ' ' || min(verdict) || ' ' || min(identity_reply)
                   FROM vfd_test_records")
  if [ "$kept" = "1 passed PID:3524 | PID:3524" ]; then
    echo "ok:   the line database holds the station's record ($kept)"
  else
    fail "the line database holds \"$kept\", not the station's one record"
  fi
else
  fail "the line database could not be started"
fi

# A display that does not answer, and one whose line is lost in the middle of an exchange.
start_display --no-reply
check "no answer: the wait ends with its exit code" 4 "" -- "$vfdctl" identify --port "Com 5"
start_display --hang-up-after 1
check "line lost: the exchange ends with its exit code" 6 "" -- "$vfdctl" identify --port "Com 5"

if [ "$failures" -ne 0 ]; then
  echo "$failures Windows end-to-end cases failed"
  exit 1
fi
echo "every Windows end-to-end case passed"
