#include "console/console_loop.h"

#include <cstdint>
#include <cstdio>
#include <ftdi.h>

#include "link/link_context.h"

void console_loop()
{
    for (;;) {
        uint8_t byte = 0;
        // Nothing arrived within the adapter's latency: ask again.
        if (ftdi_read_data(link_context, &byte, 1) != 1) continue;
        putc(byte, stdout);
    }
}
