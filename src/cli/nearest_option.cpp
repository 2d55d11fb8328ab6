#include "cli/nearest_option.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace ferrule {

namespace {

constexpr size_t MOST_SLIPS = 2;

} // namespace

size_t slips_between(std::string_view a, std::string_view b) {
    // Three rows of the usual table: two back for a swap, one back, this one.
    std::vector<size_t> before(b.size() + 1);
    std::vector<size_t> last(b.size() + 1);
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        last[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

const option_entry *nearest_long_option(std::string_view typed) {
    // Long names are all lower case: a capital is no slip worth counting.
    std::string lower(typed);
    for (char &c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    const option_entry *nearest = nullptr;
    size_t fewest = MOST_SLIPS + 1;
    for (const option_entry &option : option_table()) {
        const size_t slips = slips_between(lower, option.long_name);
        if (slips < fewest && slips * 2 < typed.size()) {
            nearest = &option;
            fewest = slips;
        }
    }
    return nearest;
}

} // namespace ferrule
