// The PCDRV server reading and writing 1 MiB for the console: pcdrv_handle_request
// driven by the in-process virtual console's scripted program, as the console loop
// drives it. The console's own work is part of the time, as in the transfer benchmarks.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "adapter_calls.h"
#include "console/pcdrv.h"
#include "link/link_context.h"
#include "link/protocol.h"

using namespace ferrule;

namespace {

constexpr uint32_t PAYLOAD = 1024 * 1024;
constexpr double MIB = 1024.0 * 1024.0;

// A console directory with the program, and a served directory to work in.
class pcdrv_setup {
  public:
    explicit pcdrv_setup(const std::string &program) {
        char console_pattern[] = "/tmp/ferrule-bench-console-XXXXXX";
        char served_pattern[] = "/tmp/ferrule-bench-served-XXXXXX";
        console_ = mkdtemp(console_pattern);
        served_ = mkdtemp(served_pattern);
        // No latency: the program always has its next bytes ready when the host reads.
        std::ofstream(console_ + "/scenario")
            << "latency_ms 0\nprogram program.txt\nprogram_starts open\n";
        std::ofstream(console_ + "/program.txt") << program;
        std::vector<char> file(PAYLOAD, 'x');
        std::ofstream(served_ + "/in.bin", std::ios::binary).write(file.data(), PAYLOAD);
        pcdrv_serve_directory(server, served_.c_str());
    }
    ~pcdrv_setup() {
        std::filesystem::remove_all(console_);
        std::filesystem::remove_all(served_);
    }
    pcdrv_setup(const pcdrv_setup &) = delete;
    pcdrv_setup &operator=(const pcdrv_setup &) = delete;

    // A fresh console whose program starts as the adapter opens.
    link_context &power_on() const { return open_virtual_console(console_.c_str()); }

    pcdrv_server server;

  private:
    std::string console_, served_;
};

// What the console loop does for `requests` requests: waits for the escape byte, then serves.
bool serve(link_context &link, pcdrv_server &server, int requests) {
    for (int served = 0; served < requests;) {
        uint8_t byte = 0;
        if (link_poll(link, &byte) != 1) return false;
        if (byte != PCDRV_ESCAPE) continue;
        pcdrv_handle_request(link, server);
        ++served;
    }
    return true;
}

void run(benchmark::State &state, const std::string &program) {
    pcdrv_setup setup(program);
    uint64_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        link_context &link = setup.power_on();
        state.ResumeTiming();
        if (!serve(link, setup.server, 3)) state.SkipWithError("the console stopped");
        state.PauseTiming();
        calls += adapter_calls();
        pcdrv_close_all(setup.server);
        close_virtual_console();
        state.ResumeTiming();
    }
    const double mebibytes = static_cast<double>(state.iterations()) * PAYLOAD / MIB;
    state.counters["adapter_calls_per_MiB"] = static_cast<double>(calls) / mebibytes;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PAYLOAD);
}

void BM_PcdrvWrite1MiB(benchmark::State &state) {
    run(state, "request C 0 8\ndata \"out.bin\\0\"\n"
               "request W 2 " +
                   std::to_string(PAYLOAD) +
                   "\ndata_pattern\n"
                   "request c 2 0\n");
}
BENCHMARK(BM_PcdrvWrite1MiB)->Unit(benchmark::kMillisecond);

void BM_PcdrvRead1MiB(benchmark::State &state) {
    run(state, "request O 0 7\ndata \"in.bin\\0\"\n"
               "request R 2 " +
                   std::to_string(PAYLOAD) +
                   "\n"
                   "request c 2 0\n");
}
BENCHMARK(BM_PcdrvRead1MiB)->Unit(benchmark::kMillisecond);

} // namespace
