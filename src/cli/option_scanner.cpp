/*
 * Walks argv one step at a time and describes each option, word or slip in a scan_step. scan_next
 * chooses the reader, scan_letter for bundles and scan_long for "--" names, and either one leaves
 * the collecting of values to take_values. The position lives in the scanner between calls: letter
 * is nonzero only while a bundle has letters left, and next is moved past the option's own
 * argument before take_values reads on from it.
 */
#include "cli/option_scanner.h"

#include <cstring>

namespace ferrule {

namespace {

// Takes the option's values: `attached` first when the argument carried one, then
// the arguments that follow.
scan_step take_values(option_scanner &scanner, scan_step step, const char *attached) {
    int taken = 0;
    if (attached != nullptr) step.values[taken++] = attached;
    // For "-v1 2 3 4" taken starts at 1 and three more arguments follow. The values array holds
    // MOST_OPTION_VALUES, so no row of the table may ask for more.
    while (taken < step.entry->values) {
        if (scanner.next >= scanner.argc) {
            step.kind = scan_kind::missing_values;
            return step;
        }
        step.values[taken++] = scanner.argv[scanner.next++];
    }
    step.kind = scan_kind::option;
    return step;
}

// The letter at scanner.letter of a bundle such as "-rfx".
scan_step scan_letter(option_scanner &scanner) {
    const char *arg = scanner.argv[scanner.next];
    scan_step step;
    step.argument = arg;
    step.text = std::string_view(arg + scanner.letter, 1);
    step.entry = find_short_option(arg[scanner.letter]);
    ++scanner.letter;
    const bool bundle_ends = arg[scanner.letter] == '\0';
    const bool takes_values = step.entry != nullptr && step.entry->values > 0;
    // An option that takes values takes the rest of the bundle as its first one.
    const char *attached = takes_values && !bundle_ends ? arg + scanner.letter : nullptr;
    // The argument is finished at its last letter or at the first letter that takes values: "-rfx"
    // gives r, then f with "x". An unknown letter in the middle leaves the rest for the next
    // calls.
    if (bundle_ends || takes_values) {
        ++scanner.next;
        scanner.letter = 0;
    }
    if (step.entry == nullptr) {
        step.kind = scan_kind::unknown;
        return step;
    }
    if (!takes_values) {
        step.kind = scan_kind::option;
        return step;
    }
    return take_values(scanner, step, attached);
}

// "--name" or "--name=value".
scan_step scan_long(option_scanner &scanner) {
    const char *arg = scanner.argv[scanner.next++];
    const char *name = arg + 2;
    const char *equals = strchr(name, '=');
    const char *name_end = equals != nullptr ? equals : name + strlen(name);
    scan_step step;
    step.argument = arg;
    step.by_long_name = true;
    step.text = std::string_view(name, static_cast<size_t>(name_end - name));
    // An empty name, as in "--=x", is the start of every long name, so it is kept out of both
    // searches. The exact match comes first, so that a name which also begins a longer one is not
    // ambiguous.
    step.entry = step.text.empty() ? nullptr : find_long_option(name, name_end);
    if (step.entry == nullptr && !step.text.empty()) {
        const auto candidates = long_options_starting(step.text);
        if (candidates.size() > 1) {
            step.kind = scan_kind::ambiguous;
            return step;
        }
        if (candidates.size() == 1) step.entry = candidates.front();
    }
    if (step.entry == nullptr) {
        step.kind = scan_kind::unknown;
        return step;
    }
    if (equals != nullptr && step.entry->values == 0) {
        step.kind = scan_kind::unwanted_value;
        return step;
    }
    return take_values(scanner, step, equals != nullptr ? equals + 1 : nullptr);
}

} // namespace

scan_step scan_next(option_scanner &scanner) {
    if (scanner.letter > 0) return scan_letter(scanner);
    // There is no return here: the same call goes on to read the argument after "--". A second
    // "--" is then a word.
    if (scanner.next < scanner.argc && !scanner.options_ended &&
        strcmp(scanner.argv[scanner.next], "--") == 0) {
        ++scanner.next;
        scanner.options_ended = true;
    }
    if (scanner.next >= scanner.argc) return {};
    const char *arg = scanner.argv[scanner.next];
    // A lone "-" is no option, as getopt has it.
    if (scanner.options_ended || arg[0] != '-' || arg[1] == '\0') {
        ++scanner.next;
        scan_step step;
        step.kind = scan_kind::word;
        step.text = arg;
        step.argument = arg;
        return step;
    }
    if (arg[1] == '-') return scan_long(scanner);
    scanner.letter = 1;
    return scan_letter(scanner);
}

std::vector<const option_entry *> long_options_starting(std::string_view start) {
    std::vector<const option_entry *> found;
    for (const option_entry &option : option_table())
        if (std::string_view(option.long_name).starts_with(start)) found.push_back(&option);
    return found;
}

} // namespace ferrule
