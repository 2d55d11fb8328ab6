#include "console.h"

namespace vconsole {

Console::Console(const std::string &dir)
    : dir_(dir), scenario_(load_scenario(dir_)), program_(load_program(scenario_.program_path)),
      wire_(scenario_.wire_log && !dir_.empty() ? dir_ + "/wire.log" : ""),
      monitor_(scenario_, program_, dir_), adapter_(scenario_, monitor_, wire_) {}

} // namespace vconsole
