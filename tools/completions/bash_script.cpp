/*
 * Builds the bash completion script as one string, fixed shell text with pieces from the option
 * table set into it. One pass over the table collects the short names, the long names and the
 * number of values each option takes; the helpers then group the options by value kind into case
 * arms. In the resulting shell function, a loop over the earlier words decides whether the current
 * word is an option's value. If it is not, option names are offered and the function returns;
 * otherwise the arm for the option's kind fills COMPREPLY.
 */
#include "completions/completion_scripts.h"

namespace ferrule::completions {

namespace {

// Empty for an option without a letter; pattern() relies on that to leave out the " | ".
std::string short_name(const option_entry &option) {
    return option.letter != '\0' ? std::string("-") + option.letter : std::string();
}

std::string long_name(const option_entry &option) {
    return std::string("--") + option.long_name;
}

// "-f | --file": the words that name the option, as a case pattern.
std::string pattern(const option_entry &option) {
    const std::string letter = short_name(option);
    return letter.empty() ? long_name(option) : letter + " | " + long_name(option);
}

// The patterns of the options whose values are of `kind`, joined into one.
std::string patterns_of(std::span<const option_entry> options, value_kind kind) {
    std::string joined;
    // An option without values still has a `kind`, so the test on `values` is what keeps plain
    // switches out of the arms.
    for (const option_entry &option : options)
        if (option.values > 0 && option.kind == kind)
            joined += (joined.empty() ? "" : " | ") + pattern(option);
    return joined;
}

// One case arm per value kind that some option has; a kind no option has would leave an
// empty pattern, which bash refuses.
std::string value_arm(std::span<const option_entry> options, value_kind kind,
                      const std::string &body) {
    const std::string patterns = patterns_of(options, kind);
    return patterns.empty() ? "" : "    " + patterns + ")\n" + body + "        ;;\n";
}

} // namespace

std::string bash_script(std::span<const option_entry> options) {
    std::string shorts;
    std::string longs;
    std::string owing;
    for (const option_entry &option : options) {
        if (option.letter != '\0') shorts += (shorts.empty() ? "" : " ") + short_name(option);
        longs += (longs.empty() ? "" : " ") + long_name(option);
        // An option -f, --file with one value gives the arm "-f | --file) owed=1 ;;". Options
        // without values get no arm and fall to the script's default, which owes nothing.
        if (option.values > 0)
            owing +=
                "        " + pattern(option) + ") owed=" + std::to_string(option.values) + " ;;\n";
    }
    // With "-o filenames" readline quotes special characters and marks directories with a slash.
    // mapfile reads one match per line, so a name with spaces stays one entry.
    constexpr const char *files = "        compopt -o filenames 2>/dev/null\n"
                                  "        mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n";
    constexpr const char *directories =
        "        compopt -o filenames 2>/dev/null\n"
        "        mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n";
    // compgen -W splits its list at IFS; with only the newline there, a serial number that
    // contains a space is not cut in two.
    constexpr const char *serials =
        "        local IFS=$'\\n'\n"
        "        mapfile -t COMPREPLY < <(compgen -W \"$(_ferrule_serials)\" -- \"$cur\")\n";
    // Worked through: after an option with four values and two words behind it, owed goes 4, 3, 2,
    // so the current word is still a value. A separate "=" is not counted, and when it is the
    // current word it is emptied so that everything matches. Where "--file=ga" stays one word,
    // bash replaces all of it, so the part up to "=" is cut off for matching and put back before
    // each match. Text values have no arm and get no suggestions.
    return std::string(
               "# bash completion for ferrule, written by make_completions (tools/completions)\n"
               "# from ferrule's option table: change the table, not this file.\n"
               "\n"
               "# The serial numbers of the adapters plugged in, for --adapter.\n"
               "_ferrule_serials()\n"
               "{\n"
               "    command ferrule --list 2>/dev/null | ") +
           SERIALS_FROM_LIST +
           "\n"
           "}\n"
           "\n"
           "_ferrule()\n"
           "{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} option= prefix= owed=0 i\n"
           "    COMPREPLY=()\n"
           "    # The option whose value the word is, if any: an option takes the words after\n"
           "    # it as its values, and bash splits \"--file=ga\" into \"--file\", \"=\" and "
           "\"ga\".\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        if ((owed > 0)); then\n"
           "            [[ ${COMP_WORDS[i]} == = ]] || owed=$((owed - 1))\n"
           "            continue\n"
           "        fi\n"
           "        option=${COMP_WORDS[i]}\n"
           "        case $option in\n" +
           owing +
           "        *) owed=0 ;;\n"
           "        esac\n"
           "    done\n"
           "    if ((owed > 0)); then\n"
           "        [[ $cur == = ]] && cur=\n"
           "    elif [[ $cur == --*=* ]]; then\n"
           "        # \"--file=ga\" in one word, where COMP_WORDBREAKS has no \"=\".\n"
           "        option=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}\n"
           "    else\n"
           "        # Long names once the word asks for them, so that \"-<Tab>\" stays short.\n"
           "        case $cur in\n"
           "        --*) mapfile -t COMPREPLY < <(compgen -W \"" +
           longs +
           "\" -- \"$cur\") ;;\n"
           "        *) mapfile -t COMPREPLY < <(compgen -W \"" +
           shorts +
           "\" -- \"$cur\") ;;\n"
           "        esac\n"
           "        return\n"
           "    fi\n"
           "    case $option in\n" +
           value_arm(options, value_kind::file, files) +
           value_arm(options, value_kind::directory, directories) +
           value_arm(options, value_kind::adapter, serials) +
           "    esac\n"
           "    COMPREPLY=(\"${COMPREPLY[@]/#/$prefix}\")\n"
           "}\n"
           "complete -F _ferrule ferrule\n";
}

} // namespace ferrule::completions
