// CRC-8 over 1 MiB: ferrule's table-driven crc8 beside Boost.CRC's optimal
// implementation of the same parameters, measured in the same run.
#include <benchmark/benchmark.h>
#include <boost/crc.hpp>
#include <vector>

#include "link/crc8.h"

using namespace ferrule;

namespace {

constexpr size_t PAYLOAD = 1024 * 1024;

// Polynomial 0x31, initial value 0xFF, no final XOR, reflected in and out: the link's CRC-8.
using boost_crc8 = boost::crc_optimal<8, 0x31, 0xFF, 0, true, true>;

const std::vector<uint8_t> &payload() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out(PAYLOAD);
        uint32_t state = 12345;
        for (auto &byte : out) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(state >> 16);
        }
        return out;
    }();
    return bytes;
}

uint8_t boost_checksum(const std::vector<uint8_t> &bytes) {
    boost_crc8 crc;
    crc.process_bytes(bytes.data(), bytes.size());
    return crc.checksum();
}

void BM_Crc8Ferrule(benchmark::State &state) {
    const auto &bytes = payload();
    if (crc8(bytes.data(), bytes.size()) != boost_checksum(bytes))
        state.SkipWithError("differs from Boost.CRC");
    for (auto _ : state)
        benchmark::DoNotOptimize(crc8(bytes.data(), bytes.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PAYLOAD));
}
BENCHMARK(BM_Crc8Ferrule)->Unit(benchmark::kMicrosecond);

void BM_Crc8Boost(benchmark::State &state) {
    const auto &bytes = payload();
    for (auto _ : state)
        benchmark::DoNotOptimize(boost_checksum(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PAYLOAD));
}
BENCHMARK(BM_Crc8Boost)->Unit(benchmark::kMicrosecond);

} // namespace
