// Upload and download of 2 MiB: host CPU time and adapter calls per MiB.
#include <benchmark/benchmark.h>
#include <vector>

#include "adapter_calls.h"
#include "link/send_command.h"

using namespace ferrule;

namespace {

constexpr uint32_t PAYLOAD = 2 * 1024 * 1024;
constexpr double MIB = 1024.0 * 1024.0;

void report(benchmark::State &state) {
    const double mebibytes = static_cast<double>(state.iterations()) * PAYLOAD / MIB;
    state.counters["adapter_calls_per_MiB"] = static_cast<double>(adapter_calls()) / mebibytes;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PAYLOAD);
}

void BM_Upload2MiB(benchmark::State &state) {
    std::vector<uint8_t> payload(PAYLOAD, 0x5A);
    link_context &link = open_virtual_console();
    {
        quiet_reports quiet;
        for (auto _ : state)
            if (!send_command(link, CMD_UPLOAD, payload.data(), 0x80000000, PAYLOAD))
                state.SkipWithError("upload failed");
    }
    report(state);
    close_virtual_console();
}
BENCHMARK(BM_Upload2MiB)->Unit(benchmark::kMillisecond);

void BM_Download2MiB(benchmark::State &state) {
    std::vector<uint8_t> buffer(PAYLOAD);
    link_context &link = open_virtual_console();
    {
        quiet_reports quiet;
        for (auto _ : state)
            if (!download_into(link, 0x80000000, buffer.data(), PAYLOAD))
                state.SkipWithError("download failed");
    }
    report(state);
    close_virtual_console();
}
BENCHMARK(BM_Download2MiB)->Unit(benchmark::kMillisecond);

} // namespace
