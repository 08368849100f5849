// Salvage of a damaged save file: every slot and global row the database library still reads
// whole is copied into a new file, read through the library itself, read-only and row by row.
#pragma once

#include <cstdint>
#include <string_view>

struct sqlite3;

struct SalvageResult {
  int32_t slots = 0;    // slot rows copied
  int32_t globals = 0;  // global rows whose blob was copied
  int error = 0;        // the target's error code when a copy could not be written, else 0
};

// Reads the file at damaged, which is never written (it is opened read-only as a file that does
// not change, so neither a lock nor a journal beside it is touched), and copies what reads whole
// into target, whose tables and global rows exist and whose write transaction is open:
// - each slot 1 to 99 whose row reads with a header of the slot record's size, with its
//   variables (the row inserted last when a number is found twice);
// - the blobs of the global rows "SCENE", "ALBUM" and "COMMON".
// A file that does not open or is not a database gives nothing. The work is bounded, whatever the
// file holds.
SalvageResult SalvageSaveFile(std::u16string_view damaged, sqlite3* target);
