// Addresses as typed, worked out against a symbol table.
#include <gtest/gtest.h>

#include "cli/symbol_addresses.h"
#include "support/report_capture.h"

using namespace ferrule;

namespace {

// Each text is resolved against the same table. A symbol's name wins over the same letters read as
// hex, and plain digits are hex even without 0x, while an offset without 0x is decimal: table+16
// and table+0x10 both give 0x80013010.
TEST(SymbolAddresses, NamesOffsetsAndNumbers) {
    // beef is also a valid hex number, and low sits at 0x10 so that subtracting 0x11 would pass
    // below zero.
    symbol_table table{"game.elf",
                       {{"table", 0x80013000, 300},
                        {"beef", 0x80013020, 0},
                        {"_start", 0x80010000, 8},
                        {"low", 0x10, 4}}};
    const struct {
        const char *text;
        address_reading reading;
        uint32_t address;
        bool bare; // names the symbol with no offset
    } cases[] = {
        {"table", address_reading::taken, 0x80013000, true},
        {"table+16", address_reading::taken, 0x80013010, false},
        {"table+0x10", address_reading::taken, 0x80013010, false},
        {"table-1", address_reading::taken, 0x80012FFF, false},
        {"_start", address_reading::taken, 0x80010000, true},
        {"beef", address_reading::taken, 0x80013020, true}, // the symbol, not the number
        {"0xbeef", address_reading::taken, 0xBEEF, false},
        {"add", address_reading::taken, 0xADD, false}, // no such symbol: the number
        {"80010000", address_reading::taken, 0x80010000, false},
        {"add+1", address_reading::unknown, 0, false},
        {"tabel", address_reading::unknown, 0, false},
        {"low-0x11", address_reading::unknown, 0, false}, // below 0
        {"table+", address_reading::wrong, 0, false},
        {"table+1x", address_reading::wrong, 0, false},
        {"9lives", address_reading::wrong, 0, false},
        {"", address_reading::wrong, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        report_capture captured;
        typed_address at;
        EXPECT_EQ(resolve_address(table, "--peek", c.text, at), c.reading);
        // The address and symbol are compared for taken readings only, so the 0 and false in the
        // other rows are fillers.
        if (c.reading != address_reading::taken) continue;
        EXPECT_EQ(at.address, c.address);
        // The symbol is set only for a name without an offset; table+16 leaves it null, as a plain
        // number does.
        EXPECT_EQ(at.symbol != nullptr, c.bare);
    }
}

TEST(SymbolAddresses, UnknownNamesComeWithTheNearest) {
    const symbol_table table{"game.elf",
                             {{"score", 1, 4}, {"scores", 2, 4}, {"store", 3, 4}, {"main", 4, 4}}};
    // The capture has to exist before the call whose message it collects.
    report_capture captured;
    typed_address at;
    resolve_address(table, "--poke", "scor", at);
    // main shares no letter position with scor and is left out; the others come in the table's
    // order.
    EXPECT_EQ(captured.text(),
              "Unknown symbol 'scor' for --poke in 'game.elf'; nearest: score, scores, store\n");
}

} // namespace
