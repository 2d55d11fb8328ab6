// The log's records stay one line each whatever the console or the user sent, and the
// command line in its header can be pasted back into a shell.
#include <gtest/gtest.h>

#include "common/printable.h"

namespace {

using ferrule::log_escaped;
using ferrule::quoted_command_line;

TEST(LogEscaped, KeepsValidUtf8AndEscapesEverythingElse) {
    const struct {
        std::string text;
        std::string logged;
    } cases[] = {
        {"plain text, 100% ok", "plain text, 100% ok"},
        {"\x1b[2Jwiped\r\n", "\\x1b[2Jwiped\\x0d\\x0a"},
        {"tab\tdel\x7f nul" + std::string(1, '\0'), "tab\\x09del\\x7f nul\\x00"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae"},
        // Invalid: stray continuation, overlong "/", surrogate, past U+10FFFF, cut short.
        {"\x80x", "\\x80x"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xe2\x82", "\\xe2\\x82"},
        // A C1 control (CSI) in its UTF-8 form is still a control.
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(log_escaped(c.text), c.logged);
    }
}

TEST(QuotedCommandLine, QuotesWhatAShellWouldReadOtherwise) {
    const char *argv[] = {"ferrule",  "-c", "--until", "^ALL PASSED$", "-f",
                          "it's.exe", "",   "a\nb",    "\xe2\x82\xac"};
    EXPECT_EQ(
        quoted_command_line(9, argv),
        "ferrule -c --until '^ALL PASSED$' -f 'it'\\''s.exe' '' 'a'$'\\x0a''b' '\xe2\x82\xac'");
}

} // namespace
