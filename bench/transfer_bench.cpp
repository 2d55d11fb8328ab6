// Upload and download of 2 MiB and the full-screen VRAM capture's 512 line downloads,
// stock and with --fast's streamed verdicts: host CPU time and adapter calls per MiB,
// in all (against the live in-process virtual console) and ferrule's own (the same
// exchange replayed from memory, replayed_console.h).
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

#include "adapter_calls.h"
#include "common/memory_map.h"
#include "link/protocol.h"
#include "link/send_command.h"
#include "replayed_console.h"

using namespace ferrule;

namespace {

constexpr uint32_t PAYLOAD = 2 * 1024 * 1024;
constexpr uint32_t VRAM_BYTES = VRAM_LINE_BYTES * VRAM_HEIGHT;
constexpr double MIB = 1024.0 * 1024.0;

// Allocated on the first call and shared by every exchange: uploads send from it and downloads
// write over it, so the 0x5A fill lasts only until the first download.
std::vector<uint8_t> &buffer() {
    static std::vector<uint8_t> bytes(PAYLOAD, 0x5A);
    return bytes;
}

void set_mode(link_context &link, bool fast) {
    link.streamed = fast;
    link.writes = fast ? block_writes::whole : block_writes::pieces;
}

bool upload(link_context &link) {
    return send_command(link, CMD_UPLOAD, buffer().data(), 0x80000000, PAYLOAD);
}

// Checks no bounds: offset + length must stay within the buffer behind `context`, so a payload
// larger than PAYLOAD needs a larger buffer().
void store(void *context, uint32_t offset, const uint8_t *block, uint32_t length) {
    std::copy(block, block + length, static_cast<uint8_t *>(context) + offset);
}

bool download(link_context &link) {
    return download_blocks(link, 0x80000000, PAYLOAD, store, buffer().data());
}

bool vram_lines(link_context &link) {
    std::vector<download_part> lines(VRAM_HEIGHT);
    for (uint32_t line = 0; line < lines.size(); ++line)
        lines[line] = {VRAM_BASE + line * VRAM_LINE_BYTES, VRAM_LINE_BYTES, line * VRAM_LINE_BYTES};
    return download_series(link, lines, store, buffer().data(), nullptr);
}

// Exchange and mode are template arguments so that each combination is a plain function pointer,
// the type open_replayed_console takes; a capturing lambda would not convert. The mode is set on
// every run, so recording and replays use the same one.
template <bool (*exchange)(link_context &), bool fast> bool in_mode(link_context &link) {
    set_mode(link, fast);
    return exchange(link);
}

// `calls` must be the total over all iterations: 400 calls in 10 iterations of 2 MiB are spread
// over 20 MiB, giving 20 per MiB.
void per_mib(benchmark::State &state, uint64_t calls, uint32_t bytes) {
    const double mebibytes = static_cast<double>(state.iterations()) * bytes / MIB;
    state.counters["adapter_calls_per_MiB"] = static_cast<double>(calls) / mebibytes;
    state.counters["MiB"] = bytes / MIB;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

// Against the live virtual console: ferrule's time and the console's.
void live(benchmark::State &state, bool (*exchange)(link_context &), uint32_t bytes) {
    link_context &link = open_virtual_console();
    {
        quiet_reports quiet;
        for (auto _ : state)
            if (!exchange(link)) state.SkipWithError("the exchange failed");
    }
    // Read before the console closes, since the count belongs to the open one. A single console
    // serves all the iterations, so the count covers them together.
    per_mib(state, adapter_calls(), bytes);
    close_virtual_console();
}

// Replayed: ferrule's time alone.
void replayed(benchmark::State &state, bool (*exchange)(link_context &), uint32_t bytes) {
    // The recording run happens here, ahead of the timed loop.
    link_context &link = open_replayed_console(exchange);
    {
        quiet_reports quiet;
        for (auto _ : state) {
            rewind_replay();
            // A successful exchange is not enough: the replay must also have asked for exactly
            // what was recorded, or the time would belong to a different exchange.
            if (!exchange(link) || !replay_matched()) state.SkipWithError("the replay differed");
        }
    }
    per_mib(state, replay_calls(), bytes);
    close_replayed_console();
}

// `bytes` must equal what `exchange` moves, because the per-MiB figures are computed from it
// unchecked.
struct exchange_row {
    const char *name;
    bool (*exchange)(link_context &);
    uint32_t bytes;
};

const exchange_row ROWS[] = {
    {"Upload2MiB/stock", in_mode<upload, false>, PAYLOAD},
    {"Upload2MiB/fast", in_mode<upload, true>, PAYLOAD},
    {"Download2MiB/stock", in_mode<download, false>, PAYLOAD},
    {"Download2MiB/fast", in_mode<download, true>, PAYLOAD},
    {"VramLinkFullScreen/stock", in_mode<vram_lines, false>, VRAM_BYTES},
    {"VramLinkFullScreen/fast", in_mode<vram_lines, true>, VRAM_BYTES},
};

// Initialising this constant registers the benchmarks before main runs. ROWS has to stay above it.
// Each row yields two, such as BM_Upload2MiB/stock/live and BM_Upload2MiB/stock/ferrule.
const bool registered = [] {
    for (const exchange_row &row : ROWS) {
        benchmark::RegisterBenchmark((std::string("BM_") + row.name + "/live").c_str(), live,
                                     row.exchange, row.bytes)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_") + row.name + "/ferrule").c_str(), replayed,
                                     row.exchange, row.bytes)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
