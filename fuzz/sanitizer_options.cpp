// AddressSanitizer's defaults for every target, read before main; ASAN_OPTIONS
// still overrides them.
//
// A target runs thousands of short inputs a second, each allocating and freeing
// the same few megabytes. With the default 256 MiB quarantine and memory handed
// back to the system every few seconds, nearly every allocation landed on a fresh
// page, and page faults took a third of the time on this machine. 16 MiB of
// quarantine still holds what many inputs in a row freed, far more than one input
// can touch, so a use after free is caught as before. Every allocation and free
// also records its call stack; ten frames of it name the culprit in a report
// (replay a finding with ASAN_OPTIONS=malloc_context_size=30 for more) at a third
// of the unwinding.
extern "C" const char *__asan_default_options() {
    return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1:malloc_context_size=10";
}
