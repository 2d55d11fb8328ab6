#pragma once
#include "adapter.h"
#include "monitor.h"
#include "program.h"
#include "scenario.h"
#include "wire_log.h"

#include <string>

namespace vconsole {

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

  private:
    std::string dir_;
    Scenario scenario_;
    Program program_;
    WireLog wire_;
    Monitor monitor_;
    Adapter adapter_;
};

} // namespace vconsole
