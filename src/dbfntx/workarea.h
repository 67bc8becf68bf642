// Work areas and the table operations of the runtime, over DBF tables and NTX indexes.
//
// Work areas are numbered from 1; exactly one is current (1 at start), each empty or holding one
// open table under an alias (the table name in upper case, looked up without regard to case).
// Tables and indexes are opened read-write in the mode asked (shared or exclusive) so that other
// programs see us as they expect, but nothing here ever writes to them.
//
// Failures are runtime errors raised through the installed handler: an operation that may be
// retried runs again on Retry, and one that may be given up fails on Default. Damage found in a
// file is "Corruption detected" (1012); a read or lock the system refused is "Read error" (1010)
// with the system's code, and Retry reads again. Every operation that
// can raise takes the call site as its last parameter, for the "Called from" lines.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>

#include "runtime/value.h"

namespace vx {

// Opens the table "<table>.dbf" of the current directory. new_area: in the lowest-numbered empty
// work area, which becomes current; otherwise in the current one, after closing what it held.
// shared: nullopt lets the exclusive setting decide. Clears the network-error flag first. False
// when the open failed; the work area is then empty and current.
bool DBUSEAREA(bool new_area, const std::string& table, std::optional<bool> shared,
               std::source_location at = std::source_location::current());

// The network-error flag: the last open failed because another program held the file.
bool NETERR();

// Closes every index of the current work area's table.
void ORDLISTCLEAR(std::source_location at = std::source_location::current());

// Opens "<index>.ntx" in the mode of the table and adds it to the index list; the first index
// becomes the controlling one and the table moves to its first record in that order. An empty
// name does nothing.
void ORDLISTADD(const std::string& index,
                std::source_location at = std::source_location::current());

// Looks the key text up in the controlling index: the first key, in index order, that begins
// with the text (cut to the key length). True, and that record current, when there is one;
// otherwise the end-of-file position.
bool DBSEEK(const std::string& key, std::source_location at = std::source_location::current());

// Whether the last seek in the current work area found a record; false for an empty work area.
bool FOUND();

// Moves n records on (back when n is negative) in the controlling order, or in record order when
// no index controls it. Past the last record is the end-of-file position; a move back stops on
// the first record. Either way it stops at the end it reaches, however large n is.
void DBSKIP(int64_t n = 1, std::source_location at = std::source_location::current());

// The end-of-file position (also true for an empty work area). Named EOF_ because EOF is a macro
// of the C library.
bool EOF_();

// The number of the current work area; the number of the work area holding `alias`, 0 if none.
int SELECT();
int SELECT(const std::string& alias);

// Makes the work area current (0: the lowest-numbered empty one).
void DBSELECTAREA(int area);
// Makes the work area holding `alias` current.
void DBSELECTAREA(const std::string& alias,
                  std::source_location at = std::source_location::current());

// Closes the table of the current work area and its indexes; nothing when it is empty.
void DBCLOSEAREA();

// Closes every work area and makes work area 1 current (end of run, and Quit).
void DBCLOSEALL();

// The value of a field at the current record of the current work area (name case ignored):
// character at full width, numeric as whole number or double, logical, date.
Value FIELD(const std::string& name, std::source_location at = std::source_location::current());
// The same through the work area holding `alias`; the current work area does not change.
Value FIELD(const std::string& alias, const std::string& name,
            std::source_location at = std::source_location::current());

// The current record number (the record count + 1 at the end-of-file position; 0 when empty).
uint64_t RECNO();
// Whether the current record carries the deletion mark.
bool DELETED();

// One piece of table work: the few quick operations of a lookup (its opens, seek, field reads and
// close), held by the code that does them. While it lives, a shared index keeps its read lock
// from one operation to the next instead of taking it, reading its header and letting it go each
// time: three round trips fewer per operation on a network share. Writers of that index wait
// meanwhile, so the lock is let go
//  - before another index is locked: one index keeps it at a time, and the run never holds one
//    lock while it waits for another;
//  - before an error is put to the handler, which may wait on the user;
//  - when the index closes, and when the table work ends.
// Its holder ends it before turning to anything that may wait: folders, pictures, child programs,
// the user (test builds check, at each of those, that no byte lock is held). At most one lives at
// a time; one made while another lives keeps nothing of its own.
class TableWork {
 public:
  TableWork();
  ~TableWork();
  TableWork(const TableWork&) = delete;
  TableWork& operator=(const TableWork&) = delete;

 private:
  bool owner_;
};

}  // namespace vx
