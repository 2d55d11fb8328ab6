#pragma once

// Stays attached to the console for good: prints every byte it sends. Never returns.
[[noreturn]] void console_loop();
