#include "completions/completion_scripts.h"

#include <sstream>

namespace ferrule::completions {

namespace {

// Text for inside a single-quoted word of the script.
std::string single_quoted(const std::string &text) {
    std::string out;
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out;
}

// A description in _arguments' brackets, where a bracket or a backslash would end or
// escape it.
std::string described(const char *help) {
    std::string out = "[";
    for (const char *c = help; *c != '\0'; ++c) {
        if (*c == '[' || *c == ']' || *c == '\\') out += '\\';
        out += *c;
    }
    return single_quoted(out + "]");
}

// What _arguments offers for one value: a message in place of matches for text.
std::string action(value_kind kind) {
    switch (kind) {
    case value_kind::file:
        return "_files";
    case value_kind::directory:
        return "_files -/";
    case value_kind::adapter:
        return "_ferrule_serials";
    case value_kind::text:
        break;
    }
    return " ";
}

// ":FILE:_files" for each value, named by the value name's words in turn ("X Y W H"), or
// all by the whole name.
std::string value_parts(const option_entry &option) {
    std::istringstream names(option.value_name != nullptr ? option.value_name : "");
    std::string parts;
    for (int i = 0; i < option.values; ++i) {
        std::string next;
        if (!(names >> next) || option.values == 1)
            next = option.value_name != nullptr ? option.value_name : "value";
        if (next.find(':') != std::string::npos) next = "value";
        parts += ":" + single_quoted(next) + ":" + single_quoted(action(option.kind));
    }
    return parts;
}

// The option as one _arguments word (two, brace-expanded, for an option with a
// letter). A single value may follow "=" or come as the next word, as the parser
// takes it.
std::string argument(const option_entry &option) {
    const std::string long_form =
        std::string("--") + option.long_name + (option.values == 1 ? "=" : "");
    const std::string tail = described(option.help) + value_parts(option);
    if (option.letter == '\0') return "'" + long_form + tail + "'";
    const std::string letter = std::string("-") + option.letter;
    return "'(" + letter + " --" + option.long_name + ")'{" + letter + "," + long_form + "}'" +
           tail + "'";
}

} // namespace

std::string zsh_script(std::span<const option_entry> options) {
    std::string arguments;
    for (const option_entry &option : options)
        arguments += " \\\n    " + argument(option);
    return std::string(
               "#compdef ferrule\n"
               "# zsh completion for ferrule, written by make_completions (tools/completions)\n"
               "# from ferrule's option table: change the table, not this file.\n"
               "\n"
               "# The serial numbers of the adapters plugged in, for --adapter.\n"
               "(( $+functions[_ferrule_serials] )) ||\n"
               "_ferrule_serials() {\n"
               "    local -a serials\n"
               "    serials=(${(f)\"$(command ferrule --list 2>/dev/null | ") +
           SERIALS_FROM_LIST +
           ")\"})\n"
           "    _wanted serials expl 'serial number' compadd -a serials\n"
           "}\n"
           "\n"
           "_arguments" +
           arguments + "\n";
}

} // namespace ferrule::completions
