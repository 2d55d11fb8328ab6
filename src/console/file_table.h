#pragma once
#include <cstdio>

// Host files open for the console, indexed by the handle the console uses.
// Handles 0 and 1 are never given out, so at most 14 files are open at once.
constexpr int FILE_TABLE_SLOTS = 16;
constexpr int FIRST_FILE_HANDLE = 2;

extern FILE *file_table[FILE_TABLE_SLOTS];

// Forgets every slot without closing anything: the front end does this before the console starts.
void file_table_clear();
