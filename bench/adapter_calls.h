#pragma once
#include <cstdint>

#include "link/link_context.h"

// Opens the in-process virtual console behind the adapter double and returns the link.
// The console keeps its state in `dir`, or nowhere when it is null.
link_context &open_virtual_console(const char *dir = nullptr);
void close_virtual_console();

// Reads and writes made through the open console's adapter since it was opened.
uint64_t adapter_calls();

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
