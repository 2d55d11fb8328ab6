#!/usr/bin/env bash
# Installs what is missing, builds, and runs the shipped ferrule binary against
# the virtual console, once for each thing a user does: a reset; a sample PS-EXE
# run with the console attached, whose program prints text and, through PCDRV,
# writes a file into the demo directory and reads one back; an upload and a
# download of console memory; a cartridge flash; and a full-screen VRAM capture
# saved as PNG. Everything lands in build/demo/ (BUILD_DIR=dir: dir/demo/).
# ferrule talks to the console through the emulated USB adapter when it is built,
# through the preloaded stand-in otherwise or with DEMO_TRANSPORT=preload.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$(realpath -m "${BUILD_DIR:-build}")
bash scripts/setup.sh
echo "demo: building ferrule, the virtual console and its emulated USB adapter (with the tests) in $build"
bash scripts/build.sh --progress "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo/console" "$demo/served"
export VCONSOLE_DIR=$demo/console
ferrule=$build/src/ferrule
runner=$build/vconsole/usb/vconsole-usb-run

# The one place that decides how ferrule reaches the virtual console. The runner
# plugs in an emulated FTDI adapter that the real libftdi1 and libusb drive; the
# stand-in replaces libftdi1's functions inside the process. Either way the
# command execs ferrule (or the runner, which passes signals on) in the process
# it starts, so a background run's $! is the one to signal.
if [ -x "$runner" ] && [ "${DEMO_TRANSPORT:-usb}" != preload ]; then
  transport="an emulated FTDI adapter (vconsole-usb-run)"
  ferrule_command=("$runner" "$ferrule")
else
  transport="the preloaded libftdi1 stand-in (libvconsole_ftdi.so)"
  ferrule_command=(env "LD_PRELOAD=$build/vconsole/libvconsole_ftdi.so" "$ferrule")
fi
run_ferrule() { "${ferrule_command[@]}" "$@"; }
echo "ferrule reaches the virtual console through $transport."

show() { printf '\n$ ferrule %s\n' "$*"; }
# Prints what a run wrote, a progress report ("...\r") to a line; of a long
# output, only the first and last lines.
print_log() {
  local lines
  lines=$(tr '\r' '\n' <"$1" | grep -v '^$' || true)
  if [ "$(wc -l <<<"$lines")" -gt 12 ]; then
    head -n 3 <<<"$lines"
    echo "    ..."
    tail -n 2 <<<"$lines"
  else
    printf '%s\n' "$lines"
  fi
}
# Runs ferrule in the foreground; any status but 0 ends the demo.
step() {
  show "$@"
  local status=0
  run_ferrule "$@" >"$demo/step.log" 2>&1 || status=$?
  print_log "$demo/step.log"
  echo "(exit status $status)"
  [ "$status" -eq 0 ]
}

# The console's program and the file it will read; the PS-EXE it comes with.
printf 'program program.txt\n' >"$demo/console/scenario"
cp demo/program.txt "$demo/console/program.txt"
printf 'greetings from the host\n' >"$demo/served/demo-in.txt"
"$build/tools/make_sample_exe" "$demo/sample.exe"
head -c 5000 /dev/urandom >"$demo/payload.bin"

step -r

# A console session ends when the user interrupts it: stop it once its program
# says "bye". 130 (128 + SIGINT) is the normal end of a session.
show -e -f "$demo/sample.exe" -c -p "$demo/served"
"${ferrule_command[@]}" -e -f "$demo/sample.exe" -c -p "$demo/served" >"$demo/session.log" 2>&1 &
session=$!
for _ in $(seq 200); do
  grep -q '^bye$' "$demo/session.log" && break
  sleep 0.1
done
if ! grep -q '^bye$' "$demo/session.log"; then
  kill -TERM "$session" 2>/dev/null || true
  wait "$session" || true
  cat "$demo/session.log"
  echo "The console's program did not say bye within 20 seconds." >&2
  exit 1
fi
kill -INT "$session"
for _ in $(seq 100); do
  kill -0 "$session" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$session" 2>/dev/null; then
  kill -KILL "$session"
  echo "The console session did not end on SIGINT." >&2
fi
status=0
wait "$session" || status=$?
print_log "$demo/session.log"
echo "(exit status $status)"
[ "$status" -eq 130 ]
echo "130 = 128 + SIGINT: the session was interrupted, the normal end of a console session."
echo
echo "The program wrote demo-out.txt into the served directory:"
sed 's/^/    /' "$demo/served/demo-out.txt"
echo "and read demo-in.txt from it (the bytes the console received, zeros past the file's end):"
tr -d '\0' <"$demo/console/pcdrv.8.bin" | sed 's/^/    /'

step -u -f "$demo/payload.bin" -a 0x80140000
step -d -f "$demo/downloaded.bin" -a 0x80140000 -s 5000
if cmp -s "$demo/payload.bin" "$demo/downloaded.bin"; then
  echo "The download matches the upload byte for byte."
else
  echo "The download differs from the upload!" >&2
  exit 1
fi

step -w -f "$demo/payload.bin"
if cmp -s -n 5000 "$demo/payload.bin" "$demo/console/flash.bin"; then
  echo "The cartridge's flash now starts with the image."
else
  echo "The cartridge's flash does not hold the image!" >&2
  exit 1
fi

step -v 0 0 1024 512 -f "$demo/vram.png"
rm -f "$demo/step.log"

echo
echo "Files:"
echo "  the sample PS-EXE:               $demo/sample.exe"
echo "  the PCDRV directory:             $demo/served/ (demo-in.txt, demo-out.txt)"
echo "  what the console session said:   $demo/session.log"
echo "  uploaded and flashed:            $demo/payload.bin"
echo "  downloaded:                      $demo/downloaded.bin"
echo "  the VRAM capture:                $demo/vram.png"
echo "  the console's state and logs:    $demo/console/"
