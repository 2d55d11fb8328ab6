#!/usr/bin/env bash
# Runs every benchmark in a Release build (build-bench/) and writes the table into
# docs/performance.md, between the report's markers (or in place of
# the "(table to come)" line the first time). Then times the shipped binary behind the
# emulated adapter on its modeled clock of hardware time (scripts/modeled_time.sh) into a
# second table between its own markers. Prints both tables. Takes a few minutes.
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

python3 - "$work" "$root/docs/performance.md" <<'EOF'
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


def split(name, mib):
    # ferrule's own CPU (the exchange replayed) and the virtual console's (the rest of the
    # live run), per MiB, and the adapter calls per MiB.
    own = cpu_ms("BM_%s/ferrule" % name) / mib
    console = cpu_ms("BM_%s/live" % name) / mib - own
    calls = runs["BM_%s/live" % name]["adapter_calls_per_MiB"]
    return "%.1f ms" % own, "%.1f ms" % max(console, 0.0), "%.0f" % calls


rows = [
    ("CRC-8, ferrule's `crc8`", "%.2f ms" % cpu_ms("BM_Crc8Ferrule"), NONE, NONE, NONE),
    ("CRC-8, Boost.CRC `crc_optimal<8, 0x31, 0xFF, 0, true, true>`",
     "%.2f ms" % cpu_ms("BM_Crc8Boost"), NONE, NONE, NONE),
    ("Upload 2 MiB", *split("Upload2MiB/stock", 2), peak("upload_2048k")),
    ("Upload 2 MiB, `--fast`", *split("Upload2MiB/fast", 2), NONE),
    ("Download 2 MiB", *split("Download2MiB/stock", 2), peak("download_2048k")),
    ("Download 2 MiB, `--fast`", *split("Download2MiB/fast", 2), NONE),
    ("VRAM 1024 x 512, link (512 line downloads)", *split("VramLinkFullScreen/stock", vram_mib),
     peak("vram_full")),
    ("VRAM 1024 x 512, link, `--fast`", *split("VramLinkFullScreen/fast", vram_mib), NONE),
    ("VRAM 1024 x 512, pixel conversion", "%.2f ms" % (cpu_ms("BM_VramPixelConversion") / vram_mib), NONE, NONE, NONE),
    ("VRAM 1024 x 512, PNG encoding", "%.1f ms" % (cpu_ms("BM_VramPngEncode") / vram_mib), NONE, NONE, NONE),
    ("PCDRV write 1 MiB (console to host file), with the console's side",
     "%.1f ms" % cpu_ms("BM_PcdrvWrite1MiB"), NONE,
     "%.0f" % runs["BM_PcdrvWrite1MiB"]["adapter_calls_per_MiB"], peak("pcdrv_write")),
    ("PCDRV read 1 MiB (host file to console), with the console's side",
     "%.1f ms" % cpu_ms("BM_PcdrvRead1MiB"), NONE,
     "%.0f" % runs["BM_PcdrvRead1MiB"]["adapter_calls_per_MiB"], NONE),
]
for way, what in (("upload", "Upload (`-u`)"), ("download", "Download (`-d`)")):
    rows.append(("%s, peak memory by size: 16 KiB / 2 MiB / 16 MiB" % what, NONE, NONE, NONE,
                 " / ".join(mib(rss["%s_%dk" % (way, kib)]) for kib in SIZES_KIB)))
ratio = cpu_ms("BM_Crc8Ferrule") / cpu_ms("BM_Crc8Boost")
lines = [
    "<!-- bench-report:begin (written by scripts/bench_report.sh; edit the script, not the table) -->",
    "| What | ferrule's CPU time per MiB | The virtual console's | Adapter calls per MiB |"
    " Peak memory (+ over a 0-byte upload) |",
    "| --- | ---: | ---: | ---: | ---: |",
]
lines += ["| %s | %s | %s | %s | %s |" % row for row in rows]
lines += [
    "",
    "CRC-8 in the same run: ferrule's time is %.2f x Boost.CRC's (below 1: faster)." % ratio,
    "A 0-byte upload peaks at %s: the virtual console's own 2 MiB of RAM, 1 MiB of VRAM and"
    " flash live in the measured process, so the increase over it is ferrule's share." % mib(rss["upload_0"]),
    "Transfers stream: a 2 MiB upload peaks %+.2f MiB and a 2 MiB download %+.2f MiB over one of"
    " 16 KiB (the aim: within 0.5 MiB)." % ((rss["upload_2048k"] - rss["upload_16k"]) / 1024.0,
                                          (rss["download_2048k"] - rss["download_16k"]) / 1024.0),
    "ferrule's CPU time is the exchange replayed to it from memory (what the in-process virtual"
    " console said, recorded once), the virtual console's what the live run costs beyond it."
    " Adapter calls are ferrule's reads and writes; the USB transfers they make are counted in"
    " the modeled table below. The VRAM rows are"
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
elif "(table to come)" in text.split("# Performance", 1)[-1]:
    head, tail = text.split("# Performance", 1)
    text = head + "# Performance" + tail.replace("(table to come)", table, 1)
else:
    sys.exit("bench_report: docs/performance.md has no place for the table")

open(readme, "w").write(text)
print("bench_report: docs/performance.md updated")
EOF

bash "$root/scripts/modeled_time.sh" "$bench" "$root/docs/performance.md"
