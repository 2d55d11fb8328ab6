#pragma once
// An adapter answered in process for the fuzz targets: each target's fake
// console says what reads bring and what writes do.
#include <cstdint>

#include "link/adapter.h"

class fake_console : public ferrule::adapter {
  public:
    // One adapter, always there.
    int list(std::vector<ferrule::adapter_info> &found) override {
        found.assign(1, ferrule::adapter_info{});
        return 1;
    }
    void choose(ferrule::adapter_place) override {}
    int open() override { return 0; }
    int close() override { return 0; }
    int flush() override { return 0; }
    int set_latency(int) override { return 0; }
    const char *error_text() override { return "fake adapter"; }
};
