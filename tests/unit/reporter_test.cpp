// The reporter's own settings: --quiet drops what the run does and keeps what went
// wrong, whatever the sink; held reports come out in order, under the settings in force
// when they are released.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/reporter.h"

using namespace ferrule;

namespace {

struct seen_report {
    report_level level;
    std::string text;
    bool operator==(const seen_report &) const = default;
};

// Keeps every report with its level, in place of the sink, for as long as it lives.
class level_capture {
  public:
    level_capture() : before_(set_report_sink({append, flush, this})) {}
    level_capture(const level_capture &) = delete;
    level_capture &operator=(const level_capture &) = delete;
    ~level_capture() {
        set_report_sink(before_);
        set_report_quiet(false);
    }
    const std::vector<seen_report> &seen() const { return seen_; }

  private:
    static bool append(void *context, report_level level, std::string_view text) {
        static_cast<level_capture *>(context)->seen_.push_back({level, std::string(text)});
        return true;
    }
    static bool flush(void *) { return true; }

    report_sink before_;
    std::vector<seen_report> seen_;
};

// One report of every level, in the order of the enumeration.
const std::vector<seen_report> EVERY_LEVEL = {
    {report_level::error, "error\n"},       {report_level::warning, "warning\n"},
    {report_level::failure, "failure\n"},   {report_level::banner, "banner\n"},
    {report_level::note, "note\n"},         {report_level::progress, "1 bytes remaining...\r"},
    {report_level::data, "data\n"},         {report_level::console_text, "text"},
    {report_level::pcdrv_event, "event\n"}, {report_level::run_event, "outcome\n"},
};

void report_every_level() {
    for (const seen_report &r : EVERY_LEVEL)
        report_text(r.level, r.text);
}

std::vector<seen_report> without(std::initializer_list<report_level> dropped) {
    std::vector<seen_report> kept;
    for (const seen_report &r : EVERY_LEVEL)
        if (std::find(dropped.begin(), dropped.end(), r.level) == dropped.end()) kept.push_back(r);
    return kept;
}

TEST(Reporter, QuietDropsTheBannerNotesAndProgressOnly) {
    for (const bool quiet : {false, true}) {
        level_capture capture;
        set_report_quiet(quiet);
        report_every_level();
        EXPECT_EQ(capture.seen(), quiet ? without({report_level::banner, report_level::note,
                                                   report_level::progress})
                                        : EVERY_LEVEL);
    }
}

TEST(Reporter, HeldReportsComeOutInOrderUnderTheSettingsOfTheirRelease) {
    for (const bool quiet : {false, true}) {
        level_capture capture;
        hold_reports();
        report_every_level();
        EXPECT_TRUE(report_flush());
        EXPECT_TRUE(capture.seen().empty());
        set_report_quiet(quiet);
        release_reports();
        report_line(report_level::failure, "after");
        auto expected =
            quiet ? without({report_level::banner, report_level::note, report_level::progress})
                  : EVERY_LEVEL;
        expected.push_back({report_level::failure, "after\n"});
        EXPECT_EQ(capture.seen(), expected);
        release_reports(); // nothing more is held
        EXPECT_EQ(capture.seen().size(), expected.size());
    }
}

} // namespace
