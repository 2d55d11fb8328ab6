#pragma once
#include <string>
#include <string_view>

namespace ferrule {

// Text from a device, the console or the user, safe to print on a terminal: printable
// ASCII as it is, a backslash and a double quote escaped, any other byte as \xHH.
std::string printable(const char *text);

// Text for one record of a log: valid UTF-8 as it is, a backslash doubled, and every
// control byte (a line break, a carriage return, ESC, DEL, C1) and every byte that is
// not part of a valid UTF-8 sequence as \xhh, so that a record stays one line and a
// reader of the log is never sent an escape sequence.
std::string log_escaped(std::string_view text);

// log_escaped, or for a document that keeps the text's layout (a report's console
// output): line breaks, carriage returns and tabs as they are, a backslash as it is.
enum class text_escapes { log, layout };
std::string escaped_text(std::string_view text, text_escapes escapes);

// The command line as a shell would take it back: each word in single quotes unless it
// is made of safe characters alone, a quote inside as '\'', and log_escaped's bytes as
// $'\xhh' pieces, so that the line stays one line and can be pasted back.
std::string quoted_command_line(int argc, const char *const *argv);

} // namespace ferrule
