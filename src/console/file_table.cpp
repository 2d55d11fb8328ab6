/*
 * Defines the shared stream table; clearing sets each slot to null.
 */
#include "console/file_table.h"

FILE *file_table[FILE_TABLE_SLOTS];

void file_table_clear() {
    for (FILE *&slot : file_table)
        slot = nullptr;
}
