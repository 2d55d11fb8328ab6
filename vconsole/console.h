#pragma once
#include "adapter.h"
#include "monitor.h"
#include "program.h"
#include "scenario.h"
#include "wire_log.h"

#include <memory>
#include <string>
#include <vector>

namespace vconsole {

// An adapter plugged in, as the scenario's `adapters` key lists them. Of M adapters,
// adapter N (from 0) sits on bus M - N as device M - N + 1, so that the bus lists them in
// the scenario's order; a single adapter is on bus 1 as device 2.
struct Plug {
    std::string serial; // empty: the adapter has no serial number
    unsigned bus = 0;
    unsigned device = 0;
    Adapter *adapter = nullptr;         // the console's, or one with nothing behind it
    const Scenario *scenario = nullptr; // its faults and timing: none for an idle one
    bool console = false;
};

// One virtual console and its adapter, as set up by a directory (empty: defaults, all in
// memory): the scenario, the program, the logs, the monitor and the adapter.
class Console {
  public:
    explicit Console(const std::string &dir);
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    Adapter &adapter() { return adapter_; }
    Monitor &monitor() { return monitor_; }
    const Scenario &scenario() const { return scenario_; }
    // Every adapter plugged in, in the scenario's order; the console's among them.
    const std::vector<Plug> &plugs() const { return plugs_; }

  private:
    // An adapter with nothing behind it: no faults, the chip's timing as the console's.
    struct Idle {
        Idle(const Scenario &console_scenario, const std::string &log_path,
             const std::string &prefix);
        Scenario scenario;
        WireLog wire;
        Adapter adapter;
    };

    std::string dir_;
    Scenario scenario_;
    Program program_;
    WireLog wire_;
    Monitor monitor_;
    Adapter adapter_;
    std::vector<std::unique_ptr<Idle>> idle_;
    std::vector<Plug> plugs_;
};

} // namespace vconsole
