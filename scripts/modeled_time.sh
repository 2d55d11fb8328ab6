#!/usr/bin/env bash
# Times the shipped binary behind the emulated adapter on its modeled clock of hardware
# time (vconsole/usb/README.md) and writes the table into docs/performance.md between its markers:
# each exchange with the chip's default timer, with --latency 1 and with --fast, on the
# model's defaults, with a slow host (host_turnaround_us 500), with a host that starts
# each transfer in the USB frame after the last one ended (host_turnaround_us 1000: FTDI's
# AN232B-04, a new request typically waits for the next frame) and with a slower console
# (console_rate 500000), each against the console's own pace; then the edit-run cycle of
# a 256 KiB program under --fast, with the default wait after the reset and with
# --reset-wait 100. The modeled time does not depend on the build or the machine, so any
# build tree will do.
#   scripts/modeled_time.sh BUILD_DIR [FILE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
readme=${2:-$root/docs/performance.md}
runner=$build/vconsole/usb/vconsole-usb-run
ferrule=$build/src/ferrule
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((2 * 1024 * 1024)) /dev/urandom >"$work/2mib.bin"

mode_args() { # MODE: ferrule's options for it
  case $1 in
    16) ;;
    1) echo "--latency 1" ;;
    fast) echo "--fast" ;;
  esac
}
modeled() { # NAME: the modeled seconds the runner printed, into $work/NAME.hw
  sed -nE 's/^modeled time on hardware: ([0-9.]+) s$/\1/p' "$work/$1.err" | tail -n 1 >"$work/$1.hw"
  [ -s "$work/$1.hw" ] || { cat "$work/$1.out" "$work/$1.err"; echo "modeled_time: $1 gave no modeled time" >&2; exit 1; }
}
hardware() { # NAME MODE CONSOLE_DIR ARGS...
  local name=$1 mode=$2 dir=$3
  shift 3
  # shellcheck disable=SC2046 # an option and its value are two words
  if ! VCONSOLE_DIR=$dir VCONSOLE_TIMING=hardware "$runner" "$ferrule" "$@" $(mode_args "$mode") \
      >"$work/$name.out" 2>"$work/$name.err"; then
    cat "$work/$name.out" "$work/$name.err"
    exit 1
  fi
  modeled "$name"
  [ ! -f "$dir/wire.log" ] || mv "$dir/wire.log" "$work/$name.wire"
}
# A console session runs until it is stopped: SIGINT (passed on by the runner) once the
# program has printed "done". The idle polls after its last output, which the wire log
# shows as the empty reads at its end, cost one latency period each on the modeled clock
# and are taken off in the table.
session() { # NAME MODE CONSOLE_DIR SERVED_DIR
  local name=$1 mode=$2 dir=$3 served=$4 waited=0 status=0
  rm -f "$dir/wire.log"
  # shellcheck disable=SC2046
  VCONSOLE_DIR=$dir VCONSOLE_TIMING=hardware "$runner" "$ferrule" -c -p "$served" \
    $(mode_args "$mode") >"$work/$name.out" 2>"$work/$name.err" &
  local pid=$!
  until grep -qxs "done" "$work/$name.out"; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$waited" -ge 2400 ]; then # 2 minutes
      kill -INT "$pid" 2>/dev/null || true
      wait "$pid" || true
      cat "$work/$name.out" "$work/$name.err"
      echo "modeled_time: the session $name did not finish" >&2
      exit 1
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
  kill -INT "$pid"
  wait "$pid" || status=$?
  [ "$status" -eq 130 ] || { cat "$work/$name.err"; echo "modeled_time: $name ended with $status" >&2; exit 1; }
  modeled "$name"
  cp "$dir/wire.log" "$work/$name.wire"
}

echo "modeled_time: modeled time on hardware of $ferrule behind the emulated adapter"
for variant in default slow_host frame_host slow_console; do
  # The default's wire log counts the USB transfers.
  case $variant in
    default) model="wire_log on" ;;
    slow_host) model="host_turnaround_us 500" ;;
    frame_host) model="host_turnaround_us 1000" ;;
    slow_console) model="console_rate 500000" ;;
  esac
  for mode in 16 1 fast; do
    tag=${variant}_$mode
    mkdir -p "$work/ram-$tag" "$work/vram-$tag"
    # The console's RAM is the 2 MiB at 0x80000000; downloads there come from RAM, not VRAM.
    printf 'vram_window off\n%s\n' "$model" >"$work/ram-$tag/scenario"
    printf '%s\n' "$model" >"$work/vram-$tag/scenario"
    rm -f "$work/ram-$tag/wire.log" "$work/vram-$tag/wire.log"
    hardware "upload_$tag" "$mode" "$work/ram-$tag" -u -a 80000000 -f "$work/2mib.bin"
    hardware "download_$tag" "$mode" "$work/ram-$tag" -d -a 80000000 \
      -s $((2 * 1024 * 1024)) -f "$work/down.bin"
    cmp -s "$work/2mib.bin" "$work/down.bin" || { echo "modeled_time: the download differs" >&2; exit 1; }
    hardware "vram_$tag" "$mode" "$work/vram-$tag" -v 0 0 1024 512 -f "$work/shot.png"
    [ "$variant" = default ] || continue
    for direction in write read; do
      dir=$work/pcdrv-$direction-$mode
      mkdir -p "$dir" "$work/served"
      printf 'program program.txt\nprogram_starts open\nwire_log on\n' >"$dir/scenario"
    done
    printf 'request C 0 8\ndata "out.bin\\0"\nrequest W 2 1048576\ndata_pattern\nrequest c 2 0\ntext "done\\n"\n' \
      >"$work/pcdrv-write-$mode/program.txt"
    head -c $((1024 * 1024)) "$work/2mib.bin" >"$work/served/in.bin"
    printf 'request O 0 7\ndata "in.bin\\0"\nrequest R 2 1048576\nrequest c 2 0\ntext "done\\n"\n' \
      >"$work/pcdrv-read-$mode/program.txt"
    rm -f "$work/served/out.bin"
    session "pcdrv_write_$tag" "$mode" "$work/pcdrv-write-$mode" "$work/served"
    [ "$(stat -c %s "$work/served/out.bin")" -eq 1048576 ] ||
      { echo "modeled_time: the PCDRV write did not write 1 MiB" >&2; exit 1; }
    session "pcdrv_read_$tag" "$mode" "$work/pcdrv-read-$mode" "$work/served"
    cmp -s "$work/served/in.bin" "$work/pcdrv-read-$mode/pcdrv.2.bin" ||
      { echo "modeled_time: the PCDRV read differs" >&2; exit 1; }
  done
done

# The edit-run cycle under --watch: a rebuild renamed into place is seen at once, then the
# console is reset, given the wait, and the program is uploaded and run. The model leaves
# the host's sleeps out, so the wait is added to the modeled time of that run.
python3 - "$work/256kib.exe" <<'EOF'
import struct, sys
body = bytes(256 * 1024)
header = bytearray(2048)
header[0:8] = b"PS-X EXE"
struct.pack_into("<IIII", header, 0x10, 0x80010000, 0, 0x80010000, len(body))
struct.pack_into("<I", header, 0x30, 0x801FFFF0)
open(sys.argv[1], "wb").write(bytes(header) + body)
EOF
for variant in default frame_host; do
  for wait in 1000 100; do
    tag=cycle_${variant}_$wait
    mkdir -p "$work/$tag"
    [ "$variant" = default ] || echo "host_turnaround_us 1000" >"$work/$tag/scenario"
    hardware "$tag" fast "$work/$tag" -r -e -f "$work/256kib.exe" --reset-wait "$wait"
    grep -q "^Executing" "$work/$tag.out" ||
      { cat "$work/$tag.out"; echo "modeled_time: $tag did not run" >&2; exit 1; }
  done
done

python3 - "$work" "$readme" <<'EOF'
import sys

work, readme = sys.argv[1], sys.argv[2]
MIB_BYTES = 1024 * 1024
# The model's defaults (vconsole/usb/README.md) and the two variants.
CHECK_S = 600e-6  # console_check_us: from a block's last byte to its CRC byte
RATE = {"default": 1e6, "slow_host": 1e6, "frame_host": 1e6, "slow_console": 0.5e6}
VARIANT = {
    "default": "the model's defaults",
    "slow_host": "a slow host (`host_turnaround_us 500`)",
    "frame_host": "a host a frame late (`host_turnaround_us 1000`)",
    "slow_console": "a slower console (`console_rate 500000`)",
}


def idle_polls(run):
    # The empty reads that end a session's wire log: its idle polls after the last output.
    count = 0
    for line in reversed(open("%s/%s.wire" % (work, run)).read().splitlines()):
        fields = line.split()
        if not fields or fields[0] not in ("read", "write"):
            continue
        if fields[0] == "write" or fields[2] != "0":
            break
        count += 1
    return count


def transfers_per_mib(name, mode, size):
    # Bulk IN and OUT transfers in the wire log, one line each.
    lines = open("%s/%s_default_%s.wire" % (work, name, mode)).read().splitlines()
    count = sum(1 for line in lines if line.split()[:1] in (["read"], ["write"]))
    return count * MIB_BYTES / size


def modeled(name, variant, mode, session):
    run = "%s_%s_%s" % (name, variant, mode)
    total = float(open("%s/%s.hw" % (work, run)).read())
    if session:
        latency_ms = {"16": 16, "1": 1, "fast": 2}[mode]
        total -= idle_polls(run) * latency_ms / 1000.0
    return total


exchanges = [  # name, what, payload bytes, blocks, a console session
    ("upload", "Upload 2 MiB (`-u`)", 2 * MIB_BYTES, 1024, False),
    ("download", "Download 2 MiB (`-d`)", 2 * MIB_BYTES, 1024, False),
    ("vram", "VRAM 1024 x 512 (`-v`, 512 line downloads)", MIB_BYTES, 512, False),
    # The file name crosses in a block of its own.
    ("pcdrv_write", "PCDRV write 1 MiB (console to host file)", MIB_BYTES, 513, True),
    ("pcdrv_read", "PCDRV read 1 MiB (host file to console)", MIB_BYTES, 513, True),
]
lines = [
    "<!-- hardware-time:begin (written by scripts/modeled_time.sh; edit the script, not the table) -->",
    "| Exchange, on | Blocks | Default timer (16 ms) | `--latency 1` | `--fast` |"
    " Default / `--fast` | Console's pace (bound) | USB transfers per MiB (16 ms / 1 ms / `--fast`) |",
    "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |",
]
for variant in ("default", "slow_host", "frame_host", "slow_console"):
    for name, what, size, blocks, session in exchanges:
        if session and variant != "default":
            continue
        times = [modeled(name, variant, mode, session) for mode in ("16", "1", "fast")]
        bound = size / RATE[variant] + blocks * CHECK_S
        counts = "-"
        if variant == "default":
            counts = " / ".join("%.0f" % transfers_per_mib(name, mode, size)
                                for mode in ("16", "1", "fast"))
        lines.append("| %s, on %s | %d | %.3f s | %.3f s | %.3f s | %.2f x | %.3f s | %s |" %
                     (what, VARIANT[variant], blocks, times[0], times[1], times[2],
                      times[0] / times[2], bound, counts))
lines += [
    "",
    "| Edit-run cycle, 256 KiB program, `--watch --fast`, on | Default wait (1000 ms) |"
    " `--reset-wait 100` |",
    "| --- | ---: | ---: |",
]
for variant in ("default", "frame_host"):
    cycle = ["%.3f s" % (float(open("%s/cycle_%s_%d.hw" % (work, variant, wait)).read())
                         + wait / 1000.0) for wait in (1000, 100)]
    lines.append("| %s | %s | %s |" % (VARIANT[variant], cycle[0], cycle[1]))
lines += [
    "",
    "Modeled time on hardware (`VCONSOLE_TIMING=hardware vconsole-usb-run`) of the shipped"
    " binary from the open to the close; a console session's up to its program's last output"
    " (the idle polls after it, one latency period each, left out). The console's pace is"
    " what the console itself needs: the payload at its rate, and its check of each block,"
    " during which it reads nothing. A USB transfer is one bulk IN or OUT transfer as the"
    " emulated adapter's wire log records it (libftdi1 reads in transfers of up to 4096"
    " bytes; a status-only packet ends one). PCDRV transfers keep waiting for each CRC under"
    " `--fast`, which gives them the timer and whole-block writes only. The edit-run cycle"
    " runs from a rebuild renamed into place (seen at once) to \"Executing...\": the reset,"
    " the wait after it (a sleep of the host's, which the model leaves out and the table"
    " adds), the reopen, the upload and the run command.",
    "<!-- hardware-time:end -->",
]
table = "\n".join(lines)
print(table)

text = open(readme).read()
begin, end = text.find("<!-- hardware-time:begin"), text.find("<!-- hardware-time:end -->")
if begin < 0 or end < begin:
    sys.exit("modeled_time: docs/performance.md has no place for the table")
text = text[:begin] + table + text[end + len("<!-- hardware-time:end -->"):]
open(readme, "w").write(text)
print("modeled_time: docs/performance.md updated")
EOF
