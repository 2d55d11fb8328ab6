#pragma once

// Host files: what a run reads from and writes to this machine's files and standard
// streams. Nothing here knows of the console.
//
// How this room fails: a step that can fail returns false (or an outcome, where refused,
// no_memory or output_closed must be told from failed) and leaves why in a file_error:
// the errno, or a fixed text where no errno says it. Nothing here puts an output's
// failure into words: its caller knows what the file is to the run ("Unable to write PNG
// image '%s': %s") and says it with describe(). The run's input is named alike whatever
// reads it, so its openers (input_file.h) and report_unreadable_input (byte_source.h)
// say why themselves, once, and return the outcome.

namespace ferrule {

struct file_error {
    int code = 0;               // errno, when one says why
    const char *text = nullptr; // else why, in words
};

// The errno that the failed call left.
file_error errno_error();

// Whether `error` holds a failure.
bool failed(const file_error &error);

// Why, in words: the text, or the errno's.
const char *describe(const file_error &error);

} // namespace ferrule
