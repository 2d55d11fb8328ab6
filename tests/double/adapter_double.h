#pragma once
// The one in-process double of the adapter, under the link in unit tests, fuzz targets
// and benchmarks. It counts reads and writes (the benchmarks report them) and passes
// every call to a peer: what a read brings and what a write does are the peer's; the
// rest it may leave to the defaults, one adapter plugged in that does what it is asked.
#include <cstdint>
#include <vector>

#include "link/adapter.h"

struct adapter_peer {
    virtual ~adapter_peer() = default;
    virtual int read(uint8_t *data, int size) = 0;
    virtual int write(const uint8_t *data, int size) = 0;

    // One adapter, at bus 1 device 2 with the serial number DOUBLE01.
    virtual int list(std::vector<ferrule::adapter_info> &found);
    // Any place opens the one adapter.
    virtual void choose(ferrule::adapter_place) {}
    virtual int open() { return 0; }
    virtual int close() { return 0; }
    virtual int flush() { return 0; }
    virtual int set_latency(int) { return 0; }
    virtual void set_write_transfer(int) {}
    virtual const char *error_text() { return "adapter double"; }
};

// Calls made through the double, failed ones too.
struct adapter_counts {
    uint64_t reads = 0;
    uint64_t writes = 0;
    uint64_t transfers() const { return reads + writes; }
};

class adapter_double final : public ferrule::adapter {
  public:
    explicit adapter_double(adapter_peer &peer) : peer_(peer) {}

    adapter_counts counts;
    int read_bound_ms = 0; // what the link last bounded each read by

    int list(std::vector<ferrule::adapter_info> &found) override;
    void choose(ferrule::adapter_place place) override;
    int open() override;
    int close() override;
    int flush() override;
    int set_latency(int milliseconds) override;
    void set_write_transfer(int bytes) override;
    void bound_reads(int milliseconds) override { read_bound_ms = milliseconds; }
    int read(uint8_t *data, int size) override;
    int write(const uint8_t *data, int size) override;
    const char *error_text() override;

  private:
    adapter_peer &peer_;
};
