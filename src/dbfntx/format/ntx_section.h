// The start of a read-lock section on a shared NTX index, the one protocol every reader of a
// shared index follows (the table driver's seek cursor and the check's walk alike): take the read
// lock (format/ntx_lock.h), read the header again, and compare its stamp with the header read
// before. A writer changes the tree only under its exclusive lock, so whatever is read until the
// lock is let go belongs to one state of the index.
#pragma once

#include <cstdint>
#include <string>

#include "dbfntx/format/file.h"
#include "dbfntx/format/ntx_lock.h"
#include "dbfntx/format/ntx_page.h"
#include "dbfntx/format/status.h"

namespace vx::dbfntx {

// Reads the header (the first page), and the file's size into *size unless size is null.
// Damage: what NtxHeader::decode finds. With `next` given, the same read also takes the page
// after the header, whose bytes (fewer, or none, at the end of the file) come back in *next: every
// index began with that page and a built one keeps its first leaf there, so a reader walking to
// the first key often needs it, and on a network share a read is a round trip whatever its size.
Status read_ntx_header(ReadableFile& file, NtxHeader* header, uint64_t* size,
                       std::string* next = nullptr);

// Takes the read lock of the scheme `large_file` names, then reads the header into *now. When the
// header names the other scheme, that lock is let go, the other one taken, and the header read
// again under it: so the first section of an index, whose scheme is not known yet, takes the
// default scheme's lock and reads the header at once, with no look at the signature beforehand.
// That is harmless on a large-file index: none of its writers uses the default lock byte, so
// holding it a moment shuts nobody out.
// *changed: another program changed the index since `known` was read (always true without
// `known`); only then is the file's size measured again into *size (unless size is null).
// *locked says whether the lock is held, failure or not: the caller lets it go (lock.release)
// when its section ends. `next`: as for read_ntx_header.
Status begin_read_section(ReadableFile& file, NtxReadLock& lock, bool large_file,
                          const NtxHeader* known, NtxHeader* now, uint64_t* size, bool* changed,
                          bool* locked, std::string* next = nullptr);

}  // namespace vx::dbfntx
