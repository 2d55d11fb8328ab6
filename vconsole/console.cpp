/*
 * Sets up one virtual console and the list of adapters the host will see. Construction loads the
 * scenario, then the program it names, then builds log, monitor and adapter on top of them. The
 * loop turns the scenario's adapters into plugs: at most one leads to the console, and the others
 * each get an Idle of their own. Plugs hold bare pointers into the Console, so they are good only
 * while it lives.
 */
#include "console.h"

namespace vconsole {

namespace {

// Copies just the timing and the model; every other setting keeps its default, so the console's
// scripted faults do not spread to its neighbours.
Scenario idle_scenario(const Scenario &console_scenario) {
    Scenario idle;
    idle.latency_ms = console_scenario.latency_ms;
    idle.eager_packets = console_scenario.eager_packets;
    idle.model = console_scenario.model;
    return idle;
}

} // namespace

Console::Idle::Idle(const Scenario &console_scenario, const std::string &log_path,
                    const std::string &prefix)
    : scenario(idle_scenario(console_scenario)), wire(log_path, prefix),
      adapter(scenario, nullptr, wire) {}

// Members are built in the order the class declares them, and later ones use earlier ones, so
// moving a declaration can break this list.
Console::Console(const std::string &dir)
    : dir_(dir), scenario_(load_scenario(dir_)), program_(load_program(scenario_.program_path)),
      wire_(scenario_.wire_log && !dir_.empty() ? dir_ + "/wire.log" : ""),
      monitor_(scenario_, program_, dir_), adapter_(scenario_, &monitor_, wire_) {
    const std::string log_path = scenario_.wire_log && !dir_.empty() ? dir_ + "/wire.log" : "";
    bool console_placed = false;
    for (std::size_t i = 0; i < scenario_.adapters.size(); ++i) {
        Plug plug;
        plug.serial = scenario_.adapters[i];
        // libusb lists the devices it found last first, and finds them in the order of
        // their sysfs paths: the last bus first.
        plug.bus = static_cast<unsigned>(scenario_.adapters.size() - i);
        plug.device = plug.bus + 1;
        // Without console_behind the first adapter gets the console. With it the serial decides:
        // the first match wins when serials repeat, and if none matches no plug leads to the
        // console.
        const bool console_here = scenario_.console_behind.empty()
                                      ? i == 0
                                      : plug.serial == scenario_.console_behind;
        if (console_here && !console_placed) {
            console_placed = true;
            plug.console = true;
            plug.adapter = &adapter_;
            plug.scenario = &scenario_;
        } else {
            const std::string prefix =
                "other " + std::to_string(plug.bus) + ":" + std::to_string(plug.device) + " ";
            // Held by pointer because the plug keeps addresses inside the Idle, which must not
            // move when idle_ grows.
            idle_.push_back(std::make_unique<Idle>(scenario_, log_path, prefix));
            plug.adapter = &idle_.back()->adapter;
            plug.scenario = &idle_.back()->scenario;
        }
        plugs_.push_back(plug);
    }
}

} // namespace vconsole
