#pragma once
// Collects what the code under test reports, in place of standard output and standard
// error, for as long as it lives.
#include <string>

#include "common/reporter.h"

class report_capture {
  public:
    report_capture() : before_(ferrule::set_report_sink({append, flush, this})) {}
    report_capture(const report_capture &) = delete;
    report_capture &operator=(const report_capture &) = delete;
    ~report_capture() { ferrule::set_report_sink(before_); }

    // Everything reported, in order, whatever its level.
    const std::string &text() const { return text_; }

  private:
    static bool append(void *context, ferrule::report_level, std::string_view text) {
        static_cast<report_capture *>(context)->text_ += text;
        return true;
    }
    static bool flush(void *) { return true; }

    ferrule::report_sink before_;
    std::string text_;
};
