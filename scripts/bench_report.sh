#!/usr/bin/env bash
# Runs every benchmark in a Release build (build-bench/) and writes the table into
# README.md's "## Performance" section, between the report's markers (or in place of
# the "(table to come)" line the first time). Then times the shipped binary behind the
# emulated adapter on its modeled clock of hardware time, with the chip's default latency
# timer and with --latency 1, into a second table between its own markers (after the
# first, the first time). Prints both tables. Takes a few minutes.
#   scripts/bench_report.sh [google-benchmark options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
# -O2, not CMake's -O3: GCC 12 gives a false -Wrestrict warning (an error here) on the
# virtual console's string building at -O3.
bash scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DFERRULE_TESTS=OFF

bench=$root/build-bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "bench_report: running build-bench/bench/ferrule_bench"
"$bench/bench/ferrule_bench" --benchmark_format=console --benchmark_out="$work/bench.json" \
  --benchmark_out_format=json "$@"

# Peak memory of the shipped binary, with the virtual console preloaded (its console's
# RAM and VRAM live in the same process, hence the 0-byte upload to compare against).
standin=$bench/vconsole/libvconsole_ftdi.so
ferrule=$bench/src/ferrule
peak() { # NAME CONSOLE_DIR ARGS...: the run's peak resident memory in KiB, into $work/NAME.rss
  local name=$1 dir=$2
  shift 2
  if ! "$bench/bench/peak_rss" env VCONSOLE_DIR="$dir" LD_PRELOAD="$standin" "$@" \
      >"$work/$name.out" 2>"$work/$name.err"; then
    # A console session ends with the signal that stops it.
    [ "$name" = pcdrv_write ] || { cat "$work/$name.out" "$work/$name.err"; exit 1; }
  fi
  sed -nE 's/^peak_rss_kib ([0-9]+)$/\1/p' "$work/$name.err" >"$work/$name.rss"
}
mkdir -p "$work/console" "$work/served"
: >"$work/empty.bin"
head -c $((2 * 1024 * 1024)) /dev/urandom >"$work/2mib.bin"
echo "bench_report: measuring peak memory of build-bench/src/ferrule"
peak upload_0 "$work/console" "$ferrule" -u -f "$work/empty.bin"
# Transfers of three sizes: the peak is not to grow with the payload. The console's RAM
# is 2 MiB, seen again and again at higher addresses, so 16 MiB go through it too.
for kib in 16 2048 16384; do
  head -c $((kib * 1024)) /dev/urandom >"$work/$kib.bin"
  peak "upload_${kib}k" "$work/console" "$ferrule" -u -a 80000000 -f "$work/$kib.bin"
  peak "download_${kib}k" "$work/console" "$ferrule" -d -a 80000000 -f "$work/down.bin" \
    -s $((kib * 1024))
done
peak vram_full "$work/console" "$ferrule" -v 0 0 1024 512 -f "$work/shot.png"
mkdir -p "$work/pcdrv"
printf 'program program.txt\nprogram_starts open\n' >"$work/pcdrv/scenario"
printf 'request C 0 8\ndata "out.bin\\0"\nrequest W 2 1048576\ndata_pattern\nrequest c 2 0\ntext "done\\n"\n' \
  >"$work/pcdrv/program.txt"
(cd "$work/served" && peak pcdrv_write "$work/pcdrv" timeout -s TERM 3 "$ferrule" -c -p "$work/served")
written=$(stat -c %s "$work/served/out.bin" 2>/dev/null || echo 0)
[ "$written" -eq 1048576 ] || { echo "bench_report: the PCDRV session wrote $written bytes" >&2; exit 1; }

# Modeled time on hardware (vconsole/usb/README.md): each exchange through the real
# libftdi1 and libusb against the emulated FT232R, with the chip's 16 ms timer and with
# --latency 1; the runner's last line on standard error gives the total.
runner=$bench/vconsole/usb/vconsole-usb-run
latency_args() { # LATENCY: ferrule's option for it, none for the chip's default
  [ "$1" = 16 ] || echo "--latency $1"
}
modeled() { # NAME: the modeled seconds the runner printed, into $work/NAME.hw
  sed -nE 's/^modeled time on hardware: ([0-9.]+) s$/\1/p' "$work/$1.err" | tail -n 1 >"$work/$1.hw"
  [ -s "$work/$1.hw" ] || { cat "$work/$1.out" "$work/$1.err"; echo "bench_report: $1 gave no modeled time" >&2; exit 1; }
}
hardware() { # NAME LATENCY CONSOLE_DIR ARGS...
  local name=$1 latency=$2 dir=$3
  shift 3
  # shellcheck disable=SC2046 # the option and its value are two words
  if ! VCONSOLE_DIR=$dir VCONSOLE_TIMING=hardware "$runner" "$ferrule" "$@" $(latency_args "$latency") \
      >"$work/$name.out" 2>"$work/$name.err"; then
    cat "$work/$name.out" "$work/$name.err"
    exit 1
  fi
  modeled "$name"
}
# A console session runs until it is stopped: SIGINT (passed on by the runner) once the
# program has printed "done". The idle polls after its last output, which the wire log
# shows as the empty reads at its end, cost one latency period each on the modeled clock
# and are taken off in the table.
session() { # NAME LATENCY CONSOLE_DIR SERVED_DIR
  local name=$1 latency=$2 dir=$3 served=$4 waited=0 status=0
  rm -f "$dir/wire.log"
  # shellcheck disable=SC2046
  VCONSOLE_DIR=$dir VCONSOLE_TIMING=hardware "$runner" "$ferrule" -c -p "$served" \
    $(latency_args "$latency") >"$work/$name.out" 2>"$work/$name.err" &
  local pid=$!
  until grep -qxs "done" "$work/$name.out"; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$waited" -ge 2400 ]; then # 2 minutes
      kill -INT "$pid" 2>/dev/null || true
      wait "$pid" || true
      cat "$work/$name.out" "$work/$name.err"
      echo "bench_report: the session $name did not finish" >&2
      exit 1
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
  kill -INT "$pid"
  wait "$pid" || status=$?
  [ "$status" -eq 130 ] || { cat "$work/$name.err"; echo "bench_report: $name ended with $status" >&2; exit 1; }
  modeled "$name"
  cp "$dir/wire.log" "$work/$name.wire"
}
echo "bench_report: modeled time on hardware of build-bench/src/ferrule behind the emulated adapter"
for latency in 16 1; do
  mkdir -p "$work/hw-ram-$latency" "$work/hw-vram-$latency"
  # The console's RAM is the 2 MiB at 0x80000000; downloads there come from RAM, not VRAM.
  echo 'vram_window off' >"$work/hw-ram-$latency/scenario"
  hardware "upload_$latency" "$latency" "$work/hw-ram-$latency" -u -a 80000000 -f "$work/2mib.bin"
  hardware "download_$latency" "$latency" "$work/hw-ram-$latency" -d -a 80000000 \
    -s $((2 * 1024 * 1024)) -f "$work/hw-down.bin"
  cmp -s "$work/2mib.bin" "$work/hw-down.bin" || { echo "bench_report: the download differs" >&2; exit 1; }
  hardware "vram_$latency" "$latency" "$work/hw-vram-$latency" -v 0 0 1024 512 -f "$work/hw-shot.png"
  for direction in write read; do
    dir=$work/hw-pcdrv-$direction-$latency
    mkdir -p "$dir" "$work/hw-served"
    printf 'program program.txt\nprogram_starts open\nwire_log on\n' >"$dir/scenario"
  done
  printf 'request C 0 8\ndata "out.bin\\0"\nrequest W 2 1048576\ndata_pattern\nrequest c 2 0\ntext "done\\n"\n' \
    >"$work/hw-pcdrv-write-$latency/program.txt"
  head -c $((1024 * 1024)) "$work/2mib.bin" >"$work/hw-served/in.bin"
  printf 'request O 0 7\ndata "in.bin\\0"\nrequest R 2 1048576\nrequest c 2 0\ntext "done\\n"\n' \
    >"$work/hw-pcdrv-read-$latency/program.txt"
  rm -f "$work/hw-served/out.bin"
  session "pcdrv_write_$latency" "$latency" "$work/hw-pcdrv-write-$latency" "$work/hw-served"
  [ "$(stat -c %s "$work/hw-served/out.bin")" -eq 1048576 ] ||
    { echo "bench_report: the PCDRV write did not write 1 MiB" >&2; exit 1; }
  session "pcdrv_read_$latency" "$latency" "$work/hw-pcdrv-read-$latency" "$work/hw-served"
  cmp -s "$work/hw-served/in.bin" "$work/hw-pcdrv-read-$latency/pcdrv.2.bin" ||
    { echo "bench_report: the PCDRV read differs" >&2; exit 1; }
done

python3 - "$work" "$root/README.md" <<'EOF'
import json, platform, sys

work, readme = sys.argv[1], sys.argv[2]
runs = {b["name"]: b for b in json.load(open(work + "/bench.json"))["benchmarks"]}
context = json.load(open(work + "/bench.json"))["context"]
SIZES_KIB = (16, 2048, 16384)
rss = {name: int(open("%s/%s.rss" % (work, name)).read()) for name in
       ["upload_0", "vram_full", "pcdrv_write"] +
       ["%s_%dk" % (way, kib) for way in ("upload", "download") for kib in SIZES_KIB]}
MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def cpu_ms(name):
    run = runs[name]
    return run["cpu_time"] * MS[run["time_unit"]]


def mib(kib):
    return "%.1f MiB" % (kib / 1024.0)


def peak(name):
    extra = rss[name] - rss["upload_0"]
    return "%s (%+.1f MiB)" % (mib(rss[name]), extra / 1024.0)


vram_mib = 1.0  # 1024 x 512 pixels of 2 bytes
NONE = "-"
rows = [
    ("CRC-8, ferrule's `crc8`", "%.2f ms" % cpu_ms("BM_Crc8Ferrule"), NONE, NONE),
    ("CRC-8, Boost.CRC `crc_optimal<8, 0x31, 0xFF, 0, true, true>`",
     "%.2f ms" % cpu_ms("BM_Crc8Boost"), NONE, NONE),
    ("Upload 2 MiB", "%.1f ms" % (cpu_ms("BM_Upload2MiB") / 2),
     "%.0f" % runs["BM_Upload2MiB"]["adapter_calls_per_MiB"], peak("upload_2048k")),
    ("Download 2 MiB", "%.1f ms" % (cpu_ms("BM_Download2MiB") / 2),
     "%.0f" % runs["BM_Download2MiB"]["adapter_calls_per_MiB"], peak("download_2048k")),
    ("VRAM 1024 x 512, link (512 line downloads)", "%.1f ms" % (cpu_ms("BM_VramLinkFullScreen") / vram_mib),
     "%.0f" % (runs["BM_VramLinkFullScreen"]["adapter_calls"] / vram_mib), peak("vram_full")),
    ("VRAM 1024 x 512, pixel conversion", "%.2f ms" % (cpu_ms("BM_VramPixelConversion") / vram_mib), NONE, NONE),
    ("VRAM 1024 x 512, PNG encoding", "%.1f ms" % (cpu_ms("BM_VramPngEncode") / vram_mib), NONE, NONE),
    ("PCDRV write 1 MiB (console to host file)", "%.1f ms" % cpu_ms("BM_PcdrvWrite1MiB"),
     "%.0f" % runs["BM_PcdrvWrite1MiB"]["adapter_calls_per_MiB"], peak("pcdrv_write")),
    ("PCDRV read 1 MiB (host file to console)", "%.1f ms" % cpu_ms("BM_PcdrvRead1MiB"),
     "%.0f" % runs["BM_PcdrvRead1MiB"]["adapter_calls_per_MiB"], NONE),
]
for way, what in (("upload", "Upload (`-u`)"), ("download", "Download (`-d`)")):
    rows.append(("%s, peak memory by size: 16 KiB / 2 MiB / 16 MiB" % what, NONE, NONE,
                 " / ".join(mib(rss["%s_%dk" % (way, kib)]) for kib in SIZES_KIB)))
ratio = cpu_ms("BM_Crc8Ferrule") / cpu_ms("BM_Crc8Boost")
lines = [
    "<!-- bench-report:begin (written by scripts/bench_report.sh; edit the script, not the table) -->",
    "| What | Host CPU time per MiB | Adapter calls per MiB | Peak memory (+ over a 0-byte upload) |",
    "| --- | ---: | ---: | ---: |",
]
lines += ["| %s | %s | %s | %s |" % row for row in rows]
lines += [
    "",
    "CRC-8 in the same run: ferrule's time is %.2f x Boost.CRC's (below 1: faster)." % ratio,
    "A 0-byte upload peaks at %s: the virtual console's own 2 MiB of RAM, 1 MiB of VRAM and"
    " flash live in the measured process, so the increase over it is ferrule's share." % mib(rss["upload_0"]),
    "Transfers stream: a 2 MiB upload peaks %+.2f MiB and a 2 MiB download %+.2f MiB over one of"
    " 16 KiB (the aim: within 0.5 MiB)." % ((rss["upload_2048k"] - rss["upload_16k"]) / 1024.0,
                                          (rss["download_2048k"] - rss["download_16k"]) / 1024.0),
    "CPU times include the in-process virtual console's side of the link. The VRAM rows are"
    " per full screen (1 MiB of pixels); the PCDRV write's memory is a whole console session"
    " (`-c -p`) writing 1 MiB, and reads go through the same one-block buffer.",
    "Release build (`-O2`) in `build-bench/`, %s, %d CPUs at %d MHz, load average %.1f;"
    " Google Benchmark's default run lengths. Measure again with `bash scripts/bench_report.sh`." % (context["date"][:10], context["num_cpus"], context["mhz_per_cpu"],
                                context["load_avg"][0]),
    "<!-- bench-report:end -->",
]
table = "\n".join(lines)
print(table)

text = open(readme).read()
begin, end = text.find("<!-- bench-report:begin"), text.find("<!-- bench-report:end -->")
if begin >= 0 and end > begin:
    text = text[:begin] + table + text[end + len("<!-- bench-report:end -->"):]
elif "(table to come)" in text.split("## Performance", 1)[-1]:
    head, tail = text.split("## Performance", 1)
    text = head + "## Performance" + tail.replace("(table to come)", table, 1)
else:
    sys.exit("bench_report: README.md has no place for the table")

# Modeled time on hardware, with the chip's default timer and with --latency 1.
PACKETS_PER_FRAME = 19  # the model's default: 64-byte bulk packets in a 1 ms frame
MIB_BYTES = 1024 * 1024


def idle_polls(name):
    # The empty reads that end a session's wire log: its idle polls after the last output.
    count = 0
    for line in reversed(open("%s/%s.wire" % (work, name)).read().splitlines()):
        fields = line.split()
        if not fields or fields[0] not in ("read", "write"):
            continue
        if fields[0] == "write" or fields[2] != "0":
            break
        count += 1
    return count


def modeled(name, latency, session):
    run = "%s_%d" % (name, latency)
    total = float(open("%s/%s.hw" % (work, run)).read())
    if session:
        total -= idle_polls(run) * latency / 1000.0
    return total


exchanges = [  # name, what, payload bytes, toward the host, blocks, a console session
    ("upload", "Upload 2 MiB (`-u`)", 2 * MIB_BYTES, False, 1024, False),
    ("download", "Download 2 MiB (`-d`)", 2 * MIB_BYTES, True, 1024, False),
    ("vram", "VRAM 1024 x 512 (`-v`, 512 line downloads)", MIB_BYTES, True, 512, False),
    # The file name crosses in a block of its own.
    ("pcdrv_write", "PCDRV write 1 MiB (console to host file)", MIB_BYTES, True, 513, True),
    ("pcdrv_read", "PCDRV read 1 MiB (host file to console)", MIB_BYTES, False, 513, True),
]
lines = [
    "<!-- hardware-time:begin (written by scripts/bench_report.sh; edit the script, not the table) -->",
    "| Exchange | Blocks | Default timer (16 ms) | `--latency 1` | Default / `--latency 1` |"
    " Wire's rate (lower bound) | Default / (blocks x 16 ms) |",
    "| --- | ---: | ---: | ---: | ---: | ---: | ---: |",
]
for name, what, size, to_host, blocks, session in exchanges:
    default, fast = modeled(name, 16, session), modeled(name, 1, session)
    wire = size / (PACKETS_PER_FRAME * (62 if to_host else 64)) / 1000.0
    lines.append("| %s | %d | %.3f s | %.3f s | %.2f x | %.3f s | %.2f x |" %
                 (what, blocks, default, fast, default / fast, wire, default / (blocks * 0.016)))
lines += [
    "",
    "Modeled time on hardware (`VCONSOLE_TIMING=hardware vconsole-usb-run`, the model's"
    " defaults) of the shipped binary from the open to the close; a console session's up to"
    " its program's last output (the idle polls after it, one latency period each, left out)."
    " The wire's rate is the payload alone at %d packets a 1 ms frame, of 62 data bytes toward"
    " the host and 64 toward the console; the console's own rate in the model, 1 MB/s, is"
    " tighter: %.3f s for 2 MiB." % (PACKETS_PER_FRAME, 2 * MIB_BYTES / 1e6),
    "<!-- hardware-time:end -->",
]
table = "\n".join(lines)
print(table)

begin, end = text.find("<!-- hardware-time:begin"), text.find("<!-- hardware-time:end -->")
if begin >= 0 and end > begin:
    text = text[:begin] + table + text[end + len("<!-- hardware-time:end -->"):]
else:
    after = text.find("<!-- bench-report:end -->") + len("<!-- bench-report:end -->")
    text = text[:after] + "\n\n" + table + text[after:]
open(readme, "w").write(text)
print("bench_report: README.md updated")
EOF
