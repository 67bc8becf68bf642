// The only door to the operating system. One header; posix/ and windows/ implement it.
//
// Paths are given as the program builds them, with "\" as separator; the POSIX side turns "\"
// into "/" where a path reaches the file system, and nowhere else. Error codes are the DOS-style
// codes the runtime reports: 2 file not found, 3 path not found, 5 access denied, 32 sharing
// violation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::platform {

// DOS-style error codes (the Windows system codes of the same numbers).
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;
inline constexpr int kSharingViolation = 32;
inline constexpr int kReadFault = 30;
inline constexpr int kLockViolation = 33;
inline constexpr int kFileExists = 80;
inline constexpr int kGeneralFailure = 31;  // any other failure

// ---------------------------------------------------------------------------------------------
// Files shared with other programs.

enum class Share { kShared, kExclusive };
enum class LockMode { kShared, kExclusive };

// A file opened read-write in a sharing mode. Move-only; closing releases every lock on it.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file for reading and writing (for reading only when read_only). Shared:
  // others may hold it shared too; exclusive: no other holder. Only a plain file is opened, and
  // without waiting: a pipe, a device or a socket gives kNotPlainFile (a folder kAccessDenied). On
  // failure returns a closed File and sets *os_error.
  static File open(std::string_view path, Share share, int* os_error, bool read_only = false);

  bool is_open() const { return handle_ >= 0; }
  void close();

  // The file's size in bytes, or nullopt when it cannot be read.
  std::optional<uint64_t> size() const;

  // Reads up to n bytes at offset; returns the number read (short at end of file), or nullopt on
  // a read failure, with the system's error code in *os_error when given.
  std::optional<size_t> read_at(uint64_t offset, void* buffer, size_t n,
                                int* os_error = nullptr) const;

  // Byte-range locks, as the other xBase programs place them. wait: block until granted. A
  // refused lock puts the system's error code in *os_error when given.
  bool lock(uint64_t offset, uint64_t length, LockMode mode, bool wait, int* os_error = nullptr);
  bool unlock(uint64_t offset, uint64_t length);
  // Whether close() now lets go of this file's byte-range locks at once (POSIX, when this is the
  // process's last user of the file). Windows lets go of them only some time after the close, so
  // there they are unlocked first.
  bool close_lets_go_of_locks() const;

 private:
  explicit File(intptr_t handle) : handle_(handle) {}
  intptr_t handle_ = -1;
};

// The names (as opened) of the files on which this process holds byte-range locks now.
std::vector<std::string> files_with_byte_locks();

// A call that may wait long (a folder or file look-up or listing on a network share, a change of
// directory, a child program, a question to the user) must find no byte-range lock held: another
// program's writer would wait as long. Built with the VX_CHECK_LOCKS option (test builds), those
// calls check it, and when one is held the process ends at once, naming the file and `while_what`
// ("while a child program runs"). Other builds do not look.
void expect_no_byte_locks(std::string_view while_what);

// Creates the file (an existing one is emptied first and reused) with no sharing while it is
// written, then writes `text` followed by the single byte `trailer` in one write, so the trailer
// is there only when everything before it is. Returns false, having written nothing, when the
// file cannot be created; true when the whole text and the trailer were written.
bool write_whole_file(std::string_view path, std::string_view text, char trailer);

// For tests of what a cut-off write leaves: asked before each system write of write_whole_file
// and write_to_file with the bytes still to go, it answers how many of them that write may take
// (fewer: a short write) or -1 to fail it. None is in place unless set; returns the one it
// replaces.
using WriteFault = std::function<std::ptrdiff_t(std::string_view rest)>;
WriteFault set_write_fault(WriteFault fault);

// ---------------------------------------------------------------------------------------------
// Folders and the current directory.

// True when the path names an existing folder; every problem gives false.
bool folder_exists(std::string_view path);

// True when a plain file (not a folder, not hidden, not system) matching the last part of the
// path, with "*" and "?" as wildcards, exists in the folder the rest of the path names. A name
// without wildcards matches as the file system matches names (in any letter case where it ignores
// case); a name with wildcards is matched against the folder's names as they are spelt.
bool file_matches(std::string_view path);

// One entry of a folder, as the file test sees it.
struct FolderEntry {
  std::string name;
  bool plain_file = false;  // what the file test counts: not a folder, not hidden, not system
  bool hidden = false;
  bool folder = false;
  bool link = false;  // a link (on Windows a reparse point), whatever it leads to
  // Whether `name` spells the name exactly. On Windows the program's names are in the ANSI code
  // page, and a name with a character it lacks is listed with "?" in its place: such a name
  // names no file (the caller cannot name it either), and `utf8` holds the name itself. Every
  // name is exact on POSIX (names are their bytes) and under a UTF-8 code page.
  bool exact = true;
  std::string utf8{};  // of a name that is not exact; empty otherwise
};

// Every entry of the folder ("." and ".." left out), read in one listing; nullopt when the folder
// cannot be listed (missing, not a folder, refused), as the file test then finds nothing in it.
std::optional<std::vector<FolderEntry>> list_folder(std::string_view path);

// For tests: a function shown every listing list_folder makes, which may change it (to give a
// name the code page cannot spell on a system where every name is exact). Returns the one before.
using ListingFault = std::function<void(std::string_view path, std::vector<FolderEntry>& entries)>;
ListingFault set_listing_fault(ListingFault fault);

// Whether the file system that holds the folder ignores letter case: one of the listed names is
// looked up with the case of its letters turned over. False when no name has a letter to turn
// (letter case then changes no answer).
bool folder_ignores_case(std::string_view path, const std::vector<FolderEntry>& entries);

// Whether the file test takes a folder entry called `name` for the last part of a path, in a
// folder whose file system ignores letter case or not. With list_folder and folder_ignores_case
// it gives, for every name in one folder, the answer file_matches gives for that name.
bool name_matches(std::string_view last_part, std::string_view name, bool ignores_case);

// Whether name_matches takes a letter and its other case alike for a last part with wildcards,
// in a folder whose file system ignores letter case or not.
bool wildcards_ignore_case(bool ignores_case);

// The plain files of one folder's listing, indexed by name so that a last part (wildcards and
// all) is matched against the few names that can match rather than against every name: those
// that begin with its fixed start, or those that hold one of its fixed runs of three bytes,
// whichever are fewer. Each order is built on first need. The answers are name_matches', entry
// by entry; only a last part with nothing fixed in it ("*", "?A?B?") or fixed parts that most
// names share reads the whole listing.
class NameIndex {
 public:
  // The entries are kept by reference: they must outlive the index, unchanged.
  explicit NameIndex(const std::vector<FolderEntry>& entries);
  ~NameIndex();
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;

  // The positions in the entries of every plain file that name_matches(last_part, its name,
  // ignores_case) takes, in ascending order.
  std::vector<uint32_t> matches(std::string_view last_part, bool ignores_case);

 private:
  struct Orders;
  const std::vector<FolderEntry>& entries_;
  std::vector<Orders> orders_;  // [0] letter case heeded, [1] ignored
};

// Changes the current directory; false when it could not.
bool change_dir(std::string_view path);

// The current directory, absolute, in the program's "\" form, and the drive letter it lies on
// (upper case; '\0' on systems without drive letters).
struct CurrentDir {
  char drive = '\0';
  std::string path;  // without the drive and its colon
};
CurrentDir current_dir();

// ---------------------------------------------------------------------------------------------
// Changing files in trees that other people fill (the picture fixes and the gallery).
//
// Every change is made by name inside a folder handle, and a handle below the first one is reached
// one name at a time without following a link, so that the name checked is the file changed
// whatever anyone renames meanwhile. Below the first folder a link (on Windows any reparse point)
// is refused, never followed. Only plain files are opened, and never in a way that can block (a
// pipe, a device). Nothing replaces an existing file but replace_own, for a file of the program's
// own making.
//
// Names are single names: empty, ".", "..", or a name holding NUL or a separator of the system is
// refused (kPathNotFound) before any system call. On POSIX "\" is a byte of a name like any other.
// On Windows a name Win32 would not take as it stands is refused too: a character it refuses
// (":" among them, which would name a stream) or a trailing dot or blank (kNameNotAsItStands), and
// a device name such as NUL or COM1.TXT (kDeviceName).

// The program's own codes, beside the system's (bit 29 marks a code as not the system's).
inline constexpr int kIsLink = 0x20000001;        // a link, which no change follows
inline constexpr int kNotPlainFile = 0x20000002;  // a pipe, a device, a socket, a folder
// Windows alone: a name its programs cannot open as it stands (a trailing dot or blank, a
// character it refuses), which may well be there all the same, made by another system.
inline constexpr int kNameNotAsItStands = 0x20000003;
inline constexpr int kDeviceName = 0x20000004;  // Windows alone: a name it keeps for a device

// What a name in a folder is, a link not followed.
enum class EntryKind { kMissing, kPlainFile, kFolder, kLink, kOther };

// A file's identity: device and inode on POSIX, volume serial number and file ID on Windows.
struct FileId {
  uint64_t volume = 0;
  uint64_t file = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

struct EntryInfo {
  EntryKind kind = EntryKind::kMissing;
  FileId id;
  uint64_t size = 0;  // of a plain file
  // When its bytes were last written, in nanoseconds since 1970-01-01 UTC (on Windows in steps
  // of 100): with the size, what tells a file changed since it was last seen.
  int64_t modified = 0;
  // When it last changed in any way (its bytes, name, links or attributes), in the same units: no
  // program sets it back, as one may the modified time.
  int64_t changed = 0;
};

// A file made new by FolderHandle::create, open for writing. Move-only; closing does not flush.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile();
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  bool is_open() const { return handle_ >= 0; }
  // Appends all the bytes (each system write through the write-fault seam); false with
  // *os_error when not all of them were written.
  bool write(std::string_view bytes, int* os_error);
  // Puts what was written on the disk.
  bool flush(int* os_error);
  // Closes the file; false, with the system's code in *os_error when given, when the system says
  // at the close that what was written did not all reach the file (a share, a full disk).
  bool close(int* os_error = nullptr);

 private:
  friend class FolderHandle;
  explicit NewFile(intptr_t handle) : handle_(handle) {}
  intptr_t handle_ = -1;
};

// Who may change a file, as far as the system says: the test a careful program makes before it
// acts on a state file of its own.
enum class Writers {
  kOwnerAlone,    // the user running the program owns it, and no one else may write it
  kAnotherOwner,  // another user owns it (also when the program runs as root)
  kOthersToo,     // its group or everyone may write it
};

// A plain file opened for reading by FolderHandle::open_file, its bytes taken in pieces, so that
// a file of any size costs no more memory than the piece asked for. Move-only.
class OpenedFile {
 public:
  OpenedFile() = default;
  ~OpenedFile();
  OpenedFile(OpenedFile&& other) noexcept;
  OpenedFile& operator=(OpenedFile&& other) noexcept;
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  bool is_open() const { return handle_ >= 0; }
  // What was opened (a plain file), as it was at the open.
  const EntryInfo& info() const { return info_; }
  // Who may change it. On POSIX its owner and mode bits; Windows keeps access lists rather than
  // bits, which this does not read: there it always answers kOwnerAlone.
  Writers writers() const;
  // Reads the next bytes, at most n; 0 at the end of the file, nullopt with *os_error on a
  // failed read.
  std::optional<size_t> read(char* buffer, size_t n, int* os_error);
  // The rest of the file, at most `limit` bytes, read in pieces; nullopt with *os_error.
  std::optional<std::string> read_rest(int* os_error, size_t limit = static_cast<size_t>(-1));
  void close();

 private:
  friend class FolderHandle;
  OpenedFile(intptr_t handle, const EntryInfo& info) : handle_(handle), info_(info) {}
  intptr_t handle_ = -1;
  EntryInfo info_;
};

// Who may read and write a file made new: anyone the folder lets in, or its owner alone (on POSIX
// mode 0600; on Windows the folder's access list decides either way).
enum class NewFileAccess { kShared, kOwnerAlone };

// A folder opened to change files in it. Move-only; the folder stays open (on Windows it cannot be
// renamed or removed meanwhile) until the handle closes.
class FolderHandle {
 public:
  FolderHandle() = default;
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  // Opens the folder at `path`, where a walk starts (the database folder, the gallery's folder).
  // The path is the user's to give and may lead through links.
  static FolderHandle open(std::string_view path, int* os_error);

  bool is_open() const { return handle_ >= 0; }
  // The path it was reached by, in the program's "\" form, for messages.
  const std::string& path() const { return path_; }

  // The folder `name` in this one: kIsLink for a link, kPathNotFound when missing or no folder.
  FolderHandle folder(std::string_view name, int* os_error) const;
  // Makes the folder `name` here (kFileExists when the name is taken, by a link too) and opens it.
  FolderHandle make_folder(std::string_view name, int* os_error) const;

  // What `name` is here, a link not followed; kMissing also when it cannot be looked at.
  EntryInfo look(std::string_view name) const;
  // The names in the folder ("." and ".." left out); nullopt when it cannot be listed.
  std::optional<std::vector<std::string>> names() const;

  // The whole plain file `name` (its first `limit` bytes), opened without following a link and
  // without waiting: kIsLink for a link, kNotPlainFile for anything but a plain file. *info, when
  // given, is the opened file's.
  std::optional<std::string> read_file(std::string_view name, int* os_error,
                                       EntryInfo* info = nullptr,
                                       size_t limit = static_cast<size_t>(-1)) const;

  // The plain file `name` opened for reading without following a link and without waiting:
  // kIsLink for a link, kNotPlainFile for anything but a plain file (checked on what was opened).
  // `hold`: no one else may hold it at once (kSharingViolation while another does), until it is
  // closed; on Windows no one else may open it at all meanwhile.
  OpenedFile open_file(std::string_view name, int* os_error, bool hold = false) const;

  // Makes the file `name` new (kFileExists when the name is taken, by a link too).
  NewFile create(std::string_view name, int* os_error,
                 NewFileAccess access = NewFileAccess::kShared) const;

  // Renames `from` to `to` in this folder, refusing when `to` exists (kFileExists): the test and
  // the rename are one system call. A link is not renamed (kIsLink), nor a folder.
  bool rename_no_replace(std::string_view from, std::string_view to, int* os_error) const;
  // Puts `from` in the place of `to`, replacing a file `to` at once: for the program's own files
  // alone (a gallery page over its earlier self). A link is not moved (kIsLink), nor a folder.
  bool replace_own(std::string_view from, std::string_view to, int* os_error) const;
  // Removes the file `name` (a link itself, never what it leads to; never a folder).
  bool remove(std::string_view name, int* os_error) const;
  // Removes the folder `name` when it is empty (kFileExists when it is not); a link is not
  // removed (kIsLink), nor a file (kNotPlainFile).
  bool remove_folder(std::string_view name, int* os_error) const;
  // Puts the folder's names on the disk: a name made or changed survives a crash.
  bool flush(int* os_error) const;

 private:
  FolderHandle(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  intptr_t handle_ = -1;
  std::string path_;
};

// For tests that stop a run at each of its changes in turn: called before every change a
// FolderHandle or NewFile makes (making, writing, flushing, renaming, removing), with a word on
// what it is about to do. It may throw to stop the run there, as a kill would. None is in place
// unless set; returns the one it replaces.
using ChangeFault = std::function<void(std::string_view change)>;
ChangeFault set_change_fault(ChangeFault fault);

// The bytes with which a file URL spells a name the program holds: on POSIX the name's own
// bytes, on Windows its UTF-8 form (the program's names are in the ANSI code page).
std::string name_for_url(std::string_view name);

// ---------------------------------------------------------------------------------------------
// Child processes.

// Makes the folder with every missing parent through the system's folder-making command, run as
// a child process in the same console and waited for. Nothing is reported; the folder exists
// afterwards unless that failed.
void make_folders(std::string_view path);

// ---------------------------------------------------------------------------------------------
// Console and process.

// Called first of all: a standard stream the parent left closed is opened on the null device, so
// that no file the program opens takes its number (a table read as the keys of the error box, a
// report written into a table).
void start_process();

// A write past the file size limit then fails as a write, so that a report program says what it
// could not write instead of being ended by a signal mid-line. (vorlix keeps the signal: a
// result file cut short by it is what its caller has always been given.)
void file_size_limit_as_write_error();

// Under an address space limit, one heap for all threads: for a program that decodes on many
// threads, before it starts any. Without a limit, nothing changes.
void one_heap_under_address_limit();

// The bytes this process may still map before its address space limit (RLIMIT_AS, `ulimit -v`):
// the limit less what it has mapped now; nothing when it has no limit (and on Windows, where
// there is none to set).
std::optional<uint64_t> address_space_left();

// The program's arguments, split as the platform splits command lines (argv[0] excluded).
std::vector<std::string> arguments(int argc, char** argv);

// True when a person sits at the console: standard input and output are terminals.
bool console_interactive();

// True when standard output and standard error are both terminals: a person is watching, and a
// progress line on standard error can be redrawn in place.
bool output_on_terminal();

enum class KeyKind { kChar, kEnter, kEscape, kLeft, kRight, kTab, kBackTab, kEnd, kOther };
struct Key {
  KeyKind kind = KeyKind::kOther;
  char ch = 0;  // for kChar
};

// Reads one key: from the keyboard when interactive, else one byte of standard input (CR and LF
// are Enter, 0x1B Escape, 0x09 Tab). kEnd when standard input has ended.
Key read_key();

// Terminal geometry for drawing; {80, 25} when unknown.
struct ConsoleSize {
  int columns = 80;
  int rows = 25;
};
ConsoleSize console_size();

// Raw console mode for the error box (no echo, keys one at a time, virtual-terminal sequences
// understood); restored by end_dialog.
void begin_dialog();
void end_dialog();

// Writes all the bytes to standard output; false, with the system's code in *os_error when given,
// when not all of them could be written (a full disk, a closed pipe): a report cut short there
// must not end as if whole.
bool write_stdout(std::string_view bytes, int* os_error = nullptr);
// Standard error has no one left to tell of its failures: they are let go.
void write_stderr(std::string_view bytes);

[[noreturn]] void exit_process(int code);

// Fills `out` with n bytes from the system's source of randomness, which no one can foresee;
// false when the system gave none.
bool random_bytes(char* out, size_t n);

// ---------------------------------------------------------------------------------------------
// Code loaded while the program runs. These paths are the system's own (from program_file()),
// not the program's "\"-separated ones.

// The absolute path of this program's file, links resolved; empty when the system cannot say.
std::string program_file();
// Whether a plain file is at this absolute path, links followed.
bool native_file_exists(const std::string& path);

// A shared library loaded from an absolute path, its symbols bound at once and kept from the
// libraries loaded after it; never unloaded. Null, with *why (the system loader's words), when it
// cannot be loaded. A relative name is refused: the system would search folders for it.
void* load_library(const std::string& path, std::string* why);
// The address of `name` in a library load_library gave; null, with *why, when it has none.
void* library_symbol(void* library, const char* name, std::string* why);

}  // namespace vx::platform
