#pragma once
#include <cstdint>

#include "common/reporter.h"
#include "link/link_context.h"

// Opens the in-process virtual console behind the adapter double and returns the link.
// The console keeps its state in `dir`, or nowhere when it is null.
ferrule::link_context &open_virtual_console(const char *dir = nullptr);
void close_virtual_console();

// Reads and writes made through the open console's adapter since it was opened.
uint64_t adapter_calls();

// Drops what ferrule reports while alive: the progress lines are part of the cost
// measured (they are formatted and handed to the sink), but not of the report.
class quiet_reports {
  public:
    quiet_reports() : before_(ferrule::set_report_sink(ferrule::null_sink())) {}
    ~quiet_reports() { ferrule::set_report_sink(before_); }
    quiet_reports(const quiet_reports &) = delete;
    quiet_reports &operator=(const quiet_reports &) = delete;

  private:
    ferrule::report_sink before_;
};
