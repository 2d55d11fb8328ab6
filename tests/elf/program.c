// A tiny console program for the ELF tests: code, read-only data, initialised data and
// BSS, so that the linker has every kind of section to place.
static const char greeting[] = "hello from an ELF";
int counter = 0x12345678;
unsigned char table[300] = {1, 2, 3};
int scratch[64];

void _start(void) {
    for (unsigned i = 0; i < sizeof greeting; ++i)
        scratch[i % 64] += greeting[i] * counter + table[i];
    for (;;) {
    }
}
