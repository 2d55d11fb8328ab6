#pragma once
#include <cstdint>

#include "link/link_context.h"

// Reads and writes made through the adapter since the last reset of the count.
extern uint64_t adapter_calls;

// Opens the in-process virtual console behind ferrule's own libftdi1 adapter,
// with every read and write counted, and returns the link. The console keeps
// its state in `dir`, or nowhere when it is null.
ferrule::link_context &open_virtual_console(const char *dir = nullptr);
void close_virtual_console();

// Sends standard output to /dev/null while alive: the progress lines are part of
// the cost measured, but not of the report.
class quiet_stdout {
  public:
    quiet_stdout();
    ~quiet_stdout();
    quiet_stdout(const quiet_stdout &) = delete;
    quiet_stdout &operator=(const quiet_stdout &) = delete;

  private:
    int saved_;
};
