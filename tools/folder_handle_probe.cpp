// The folder handles of the Windows platform layer, tried on a real file system (under Wine in
// scripts/test-windows, where the native test suite cannot run):
//   folder_handle_probe FOLDER
// works in FOLDER (an empty scratch folder), prints a PASS or FAIL line per check and a SKIP line
// for what the system cannot show (links where none can be made), and exits 1 when a check failed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace {

using namespace vx::platform;

// Raised only by report and read by main for the last line and the exit code. A SKIP line does not
// touch it.
int failures = 0;

void report(bool ok, std::string_view what, std::string_view detail) {
  // The views need not end in NUL, so their lengths are passed along with them.
  std::printf("%s %.*s", ok ? "PASS" : "FAIL", static_cast<int>(what.size()), what.data());
  if (!ok && !detail.empty())
    std::printf(" (%.*s)", static_cast<int>(detail.size()), detail.data());
  std::printf("\n");
  if (!ok) ++failures;
}

std::string code(int os_error) { return "code " + std::to_string(os_error); }

// For checks without an error code to show; a failure then prints the description alone.
void check(bool ok, std::string_view what) { report(ok, what, {}); }
// The code is taken by reference: it is read after the call that sets it has run.
void check(bool ok, std::string_view what, const int& os_error) {
  report(ok, what, code(os_error));
}

// A refusal with the code expected.
void refused(bool done, const int& os_error, int expected, std::string_view what) {
  // Being refused for another reason is a failure too. The detail tells the two apart: "done" when
  // the call went through, else the code that came instead.
  report(!done && os_error == expected, what, done ? "done" : code(os_error));
}

bool write_new(const FolderHandle& folder, std::string_view name, std::string_view bytes) {
  int os_error = 0;
  NewFile file = folder.create(name, &os_error);
  // Stops at the first step that fails, so nothing is written to a file that did not open. The
  // code is not handed on; a check that needs it calls create itself.
  return file.is_open() && file.write(bytes, &os_error) && file.flush(&os_error);
}

std::string read(const FolderHandle& folder, std::string_view name) {
  int os_error = 0;
  // A failed read becomes a text that no expected content equals, so callers can compare with ==
  // alone. The code in it is current, because the read finishes before the argument of value_or is
  // built.
  return folder.read_file(name, &os_error).value_or("<unread: " + code(os_error) + ">");
}

// Leaves "file" and "sub" in the scratch folder. main opens "sub" again for the later groups, so
// the folder must start without either name.
void folders(const std::string& root, const FolderHandle& top) {
  int os_error = 0;
  refused(FolderHandle::open(root + "\\missing", &os_error).is_open(), os_error, kPathNotFound,
          "open: a missing folder");
  // Gives the checks below an entry that exists but is no folder, so that they do not merely
  // repeat the missing-name case.
  check(write_new(top, "file", "x"), "create: a file beside the folders");
  refused(FolderHandle::open(root + "\\file", &os_error).is_open(), os_error, kPathNotFound,
          "open: a file is no folder");
  // The handle lives to the end of this function, so the name is tried again while the folder is
  // still open.
  const FolderHandle made = top.make_folder("sub", &os_error);
  check(made.is_open(), "make_folder: a new folder is made and opened", os_error);
  refused(top.make_folder("sub", &os_error).is_open(), os_error, kFileExists,
          "make_folder: the name is taken by a folder");
  refused(top.make_folder("file", &os_error).is_open(), os_error, kFileExists,
          "make_folder: the name is taken by a file");
  refused(top.folder("missing", &os_error).is_open(), os_error, kPathNotFound,
          "folder: a missing name");
  refused(top.folder("file", &os_error).is_open(), os_error, kPathNotFound,
          "folder: a file is no folder");
  check(top.folder("SUB", &os_error).is_open(), "folder: found in another letter case", os_error);
}

// Starts from an empty folder and leaves "a.txt" with "hello, world", "b.txt" with "b" and the
// empty folder "inner", which is what renames expects.
void files(const FolderHandle& sub) {
  int os_error = 0;
  NewFile file = sub.create("a.txt", &os_error);
  check(file.is_open(), "create: a new file", os_error);
  // The two writes are 7 and 5 bytes, which is where the size 12 below comes from.
  check(file.write("hello, ", &os_error) && file.write("world", &os_error),
        "write: two writes append", os_error);
  check(file.flush(&os_error), "flush: the file", os_error);
  // Closed first, so the checks below meet a file that this function no longer holds open.
  file.close();
  refused(sub.create("a.txt", &os_error).is_open(), os_error, kFileExists,
          "create: the name is taken");
  refused(sub.create("A.TXT", &os_error).is_open(), os_error, kFileExists,
          "create: the name is taken in another letter case");
  // Read after both refused creates, to show that neither of them emptied the file on its way to
  // refusing.
  check(read(sub, "a.txt") == "hello, world", "create: nothing replaced what was written");

  EntryInfo info;
  const std::optional<std::string> bytes = sub.read_file("a.txt", &os_error, &info);
  // An optional without a value is unequal to any string, so a failed read fails this check and
  // needs no test of its own.
  check(bytes == "hello, world", "read_file: the whole file", os_error);
  check(info.kind == EntryKind::kPlainFile && info.size == 12, "read_file: the opened file's info");
  const EntryInfo seen = sub.look("a.txt");
  check(seen.kind == EntryKind::kPlainFile && seen.size == 12, "look: a plain file and its size");
  // The comparison with a default FileId rules out two ids that agree only because neither was
  // filled in.
  check(seen.id == info.id && seen.id != FileId{}, "look: the same file id as the read");
  check(sub.look("A.TXT").id == seen.id, "look: found in another letter case");
  check(sub.look("missing").kind == EntryKind::kMissing, "look: a missing name");
  refused(sub.read_file("missing", &os_error).has_value(), os_error, kFileNotFound,
          "read_file: a missing name");

  check(write_new(sub, "b.txt", "b"), "create: a second file");
  const FolderHandle inner = sub.make_folder("inner", &os_error);
  check(sub.look("inner").kind == EntryKind::kFolder, "look: a folder");
  refused(sub.read_file("inner", &os_error).has_value(), os_error, kNotPlainFile,
          "read_file: a folder");
  // Complements the equality check above: ids that were the same for everything would pass that
  // one but not this one.
  check(sub.look("inner").id != seen.id, "look: two entries, two ids");

  // A listing that fails turns into a name no entry has, which cannot equal the expected list.
  std::vector<std::string> names = sub.names().value_or(std::vector<std::string>{"<unlisted>"});
  // Sorted because the comparison should not depend on the order in which the system lists
  // entries.
  std::sort(names.begin(), names.end());
  check(names == std::vector<std::string>{"a.txt", "b.txt", "inner"}, "names: every entry");
  // The optional itself is compared, so only a listing that succeeded and is empty passes; a
  // failed one does not.
  check(inner.names() == std::vector<std::string>{}, "names: an empty folder");
  check(sub.flush(&os_error), "flush: a folder", os_error);
}

// Uses up the files left by the previous group: "a.txt" becomes "c.txt", that replaces "b.txt",
// and "b.txt" is removed. Only "inner" remains, which the next group relies on.
void renames(const FolderHandle& sub) {
  int os_error = 0;
  refused(sub.rename_no_replace("a.txt", "b.txt", &os_error), os_error, kFileExists,
          "rename_no_replace: the target exists");
  refused(sub.rename_no_replace("a.txt", "B.TXT", &os_error), os_error, kFileExists,
          "rename_no_replace: the target exists in another letter case");
  // The error code alone would not show a target already overwritten, so both contents are read
  // back after the refusals.
  check(read(sub, "a.txt") == "hello, world" && read(sub, "b.txt") == "b",
        "rename_no_replace: both files as they were");
  refused(sub.rename_no_replace("a.txt", "inner", &os_error), os_error, kFileExists,
          "rename_no_replace: the target is a folder");
  refused(sub.rename_no_replace("inner", "moved", &os_error), os_error, kNotPlainFile,
          "rename_no_replace: a folder is not renamed");
  refused(sub.rename_no_replace("missing", "c.txt", &os_error), os_error, kFileNotFound,
          "rename_no_replace: a missing name");
  check(sub.rename_no_replace("a.txt", "c.txt", &os_error), "rename_no_replace: to a free name",
        os_error);
  check(sub.look("a.txt").kind == EntryKind::kMissing && read(sub, "c.txt") == "hello, world",
        "rename_no_replace: the file moved");
  // Here the target does exist and is meant to be overwritten: "b.txt" held "b" and must hold
  // "hello, world" afterwards.
  check(sub.replace_own("c.txt", "b.txt", &os_error), "replace_own: over an existing file",
        os_error);
  check(sub.look("c.txt").kind == EntryKind::kMissing && read(sub, "b.txt") == "hello, world",
        "replace_own: the target holds the file moved");

  check(sub.remove("b.txt", &os_error), "remove: a file", os_error);
  check(sub.look("b.txt").kind == EntryKind::kMissing, "remove: the file is gone");
  refused(sub.remove("b.txt", &os_error), os_error, kFileNotFound, "remove: a missing name");
  refused(sub.remove("inner", &os_error), os_error, kNotPlainFile, "remove: a folder never");
  // The code says the removal was refused; this shows that the folder, although empty, was not
  // removed anyway.
  check(sub.look("inner").kind == EntryKind::kFolder, "remove: the folder is still there");
}

// Win32 names no file by a device name or a name it would change; relative opens must not either.
void names_win32_refuses(const FolderHandle& sub) {
  // The expected code sorts the names: device names in any letter case, also with an extension or
  // a blank before it; names with a colon, a wildcard or a trailing dot or blank; and names
  // holding a separator. The last four only resemble device names and must work as ordinary files,
  // so that a test for a mere prefix or extension would be caught.
  const struct {
    const char* name;
    int code;  // 0: an ordinary name
  } cases[] = {
      {"CON", kDeviceName},
      {"nul", kDeviceName},
      {"Aux.txt", kDeviceName},
      {"prn.tar.gz", kDeviceName},
      {"COM1", kDeviceName},
      {"lpt9.jpg", kDeviceName},
      {"com0", kDeviceName},
      {"nul .jpg", kDeviceName},
      {"CONOUT$", kDeviceName},
      {"a:b", kNameNotAsItStands},
      {"x.", kNameNotAsItStands},
      {"x ", kNameNotAsItStands},
      {"a*b", kNameNotAsItStands},
      {"a?b", kNameNotAsItStands},
      {"a\\b", kPathNotFound},
      {"a/b", kPathNotFound},
      {"COM10", 0},
      {"CONX", 0},
      {"nul_", 0},
      {"x.con", 0},
  };
  for (const auto& c : cases) {
    const std::string what = std::string("name \"") + c.name + "\": ";
    int os_error = 0;
    NewFile file = sub.create(c.name, &os_error);
    if (c.code == 0) {
      check(file.is_open(), what + "an ordinary file", os_error);
      // Closed before the removal, and removed so that the listing at the end finds nothing but
      // "inner".
      file.close();
      check(sub.remove(c.name, &os_error), what + "removed again", os_error);
      continue;
    }
    // Creating, reading and making a folder are each tried, since every one of them takes a name
    // and must refuse it with the same code.
    refused(file.is_open(), os_error, c.code, what + "create refused");
    refused(sub.read_file(c.name, &os_error).has_value(), os_error, c.code,
            what + "read_file refused");
    refused(sub.make_folder(c.name, &os_error).is_open(), os_error, c.code,
            what + "make_folder refused");
  }
  // look has no error code to give, so the two kinds of refusal show in the entry kind instead.
  check(sub.look("NUL").kind == EntryKind::kOther, "look: a device name is no file");
  check(sub.look("x.").kind == EntryKind::kMissing, "look: a name Win32 would change");
  std::vector<std::string> names = sub.names().value_or(std::vector<std::string>{});
  std::sort(names.begin(), names.end());
  // Catches a refused call that still left an entry behind. It holds only if renames has cleared
  // its own files before.
  check(names == std::vector<std::string>{"inner"}, "names: nothing made by a refused name");
}

// The file test and the table opener on what Windows answers with a device: the file test never
// takes a device's name for a file, even in a folder that is not there, and nothing but a file
// on a disk is opened as a table (a pipe's reads would wait).
void devices_are_no_files(const std::string& root, const FolderHandle& sub) {
  // The last two names lie in a folder that does not exist, the others in "sub", which does.
  for (const char* name : {"\\sub\\CON.png", "\\sub\\nul", "\\sub\\COM1.jpg", "\\missing\\AUX.jpg",
                           "\\missing\\CONIN$"}) {
    check(!file_matches(root + name), std::string("file_matches: no file at ") + name);
  }
  // "NULL" starts with "NUL" but is an ordinary name, so it guards against refusing too much.
  check(write_new(sub, "NULL.png", "x"), "create: NULL.png, no device's name");
  check(file_matches(root + "\\sub\\NULL.png"), "file_matches: NULL.png is a file");
  // Both names are the same text, so a plain comparison would match; the device name is what must
  // turn it down.
  check(!name_matches("NUL.jpg", "NUL.jpg", true),
        "name_matches: a file named NUL.jpg is passed over");
  check(name_matches("null.png", "NULL.png", true), "name_matches: NULL.png is taken");
  int os_error = 0;
  check(sub.remove("NULL.png", &os_error), "remove: NULL.png", os_error);

  // Covers device names inside a folder, a bare device name, and a path in the device namespace.
  for (const std::string& path : {root + "\\sub\\CON.dbf", root + "\\sub\\nul.ntx",
                                  std::string("COM1"), std::string("\\\\.\\NUL")}) {
    const File f = File::open(path, Share::kShared, &os_error, /*read_only=*/true);
    refused(f.is_open(), os_error, kNotPlainFile, "File::open: a device at " + path);
  }
  // The server end is made in this process and never writes, so a read from the pipe would find
  // nothing and wait.
  const char* kPipe = "\\\\.\\pipe\\vorlix-probe";
  const HANDLE server =
      ::CreateNamedPipeA(kPipe, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
  check(server != INVALID_HANDLE_VALUE, "a named pipe to open");
  // The server handle must stay open until File::open has been tried, because the pipe's name goes
  // away with its last handle.
  if (server != INVALID_HANDLE_VALUE) {
    const File f = File::open(kPipe, Share::kShared, &os_error, /*read_only=*/true);
    refused(f.is_open(), os_error, kNotPlainFile, "File::open: a named pipe");
    ::CloseHandle(server);
  }
}

// The listing of names the ANSI code page cannot spell: each says so and carries its UTF-8 form,
// and is spelt with "?" where the code page lacks a character, never with a look-alike. Tried
// under Windows-1252, which has neither name's letters, and a UTF-8 code page, which has all.
void names_outside_the_code_page(const std::string& root) {
  const std::string folder = root + "\\wide";
  // Widens byte by byte, which gives the same path only for ASCII, so the scratch folder's own
  // path must be ASCII.
  const std::wstring wide_folder(folder.begin(), folder.end());
  check(::CreateDirectoryW(wide_folder.c_str(), nullptr) != 0, "a folder for wide names");
  const struct {
    const wchar_t* name;
    const char* utf8;
    const char* ansi;  // under a code page without the name's letters
  } cases[] = {
      {L"\x0141odz.jpg", "\xC5\x81odz.jpg", "?odz.jpg"},
      {L"\x5199\x771F.jpg", "\xE5\x86\x99\xE7\x9C\x9F.jpg", "??.jpg"},
      {L"plain.jpg", "plain.jpg", "plain.jpg"},
  };
  for (const auto& c : cases) {
    // The wide call stores the name exactly, whatever the code page. CREATE_NEW fails on a name
    // that exists, so a scratch folder from an earlier run makes these checks fail.
    const HANDLE h = ::CreateFileW((wide_folder + L"\\" + c.name).c_str(), GENERIC_WRITE, 0,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    check(h != INVALID_HANDLE_VALUE, std::string("create: ") + c.utf8);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  const std::optional<std::vector<FolderEntry>> entries = list_folder(folder);
  check(entries && entries->size() == std::size(cases), "list_folder: the wide names");
  if (!entries) return;
  const UINT code_page = ::GetACP();
  // Another code page may have some of these letters, and then the expected "?" spellings would
  // not apply.
  if (code_page != CP_UTF8 && code_page != 1252) {
    std::printf("SKIP list_folder: wide names under code page %u\n", code_page);
    return;
  }
  for (const auto& c : cases) {
    // "plain.jpg" has the same text in both columns and is exact under either code page. The other
    // two are exact only under UTF-8.
    const bool exact = code_page == CP_UTF8 || std::string_view(c.utf8) == c.ansi;
    const auto entry = std::find_if(entries->begin(), entries->end(), [&](const FolderEntry& e) {
      // The entry is found by its UTF-8 form, held in `name` when exact and in `utf8` otherwise,
      // so the lookup works before the spelling is judged below.
      return (e.exact ? e.name : e.utf8) == c.utf8;
    });
    check(entry != entries->end() && entry->exact == exact &&
              entry->name == (exact ? c.utf8 : c.ansi),
          std::string("list_folder: ") + c.ansi + (exact ? " is exact" : " is not exact"));
  }
}

// The folder worked in is held: no one renames it away meanwhile.
void held_folder(const std::string& root, const FolderHandle& sub) {
  const std::string from = root + "\\sub";
  const std::string to = root + "\\moved";
  // Renames by path with a plain system call, as another program would. The open handle `sub` is
  // what must stop it, so the caller has to keep that handle alive.
  const bool moved = ::MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
  report(!moved, "a folder held open cannot be renamed",
         moved ? "renamed" : code(static_cast<int>(::GetLastError())));
  // Puts the folder back after a failure, because later groups still build paths through "\\sub".
  if (moved) ::MoveFileExA(to.c_str(), from.c_str(), 0);
  int os_error = 0;
  // The code shown on failure stays 0, since write_new keeps its own; the handle is tried by
  // making a file through it.
  check(write_new(sub, "after", "x"), "the handle still works in its folder", os_error);
  check(sub.remove("after", &os_error), "remove: again", os_error);
}

// Another program's file, held without sharing: refused, not waited for.
void shared_with_others(const std::string& root, const FolderHandle& sub) {
  check(write_new(sub, "held", "x"), "create: a file to hold");
  const std::string path = root + "\\sub\\held";
  // A share mode of 0 refuses any further open that wants to read, write or delete. Sharing is
  // judged by handle and not by process, so a second handle here stands in for another program.
  const HANDLE other = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  check(other != INVALID_HANDLE_VALUE, "another program holds it");
  int os_error = 0;
  refused(sub.read_file("held", &os_error).has_value(), os_error, kSharingViolation,
          "read_file: held by another");
  refused(sub.remove("held", &os_error), os_error, kSharingViolation, "remove: held by another");
  ::CloseHandle(other);
  // The same call that was refused now succeeds, which shows that the other handle was the only
  // obstacle.
  check(sub.remove("held", &os_error), "remove: let go by the other", os_error);
}

// A write cut short by the write-fault seam reports failure and leaves what was written.
void cut_write(const FolderHandle& sub) {
  int os_error = 0;
  NewFile file = sub.create("cut", &os_error);
  int writes = 0;
  // The first call answers 3 and each later one -1. Of "abcdef" the first 3 bytes are therefore
  // written and the attempt at the rest fails, which leaves "abc".
  const WriteFault previous =
      set_write_fault([&](std::string_view) -> std::ptrdiff_t { return writes++ == 0 ? 3 : -1; });
  const bool written = file.write("abcdef", &os_error);
  // The old hook is put back before anything else is written. It must not outlive this function
  // either, as the lambda refers to the local counter.
  set_write_fault(previous);
  file.close();
  report(!written && os_error == kGeneralFailure, "write: cut short reports failure",
         written ? "written" : code(os_error));
  // Read only after the file is closed, and compared in full, so a lost or an extra byte would
  // show.
  check(read(sub, "cut") == "abc", "write: what was written before the cut is in the file");
  sub.remove("cut", &os_error);
}

// Links: where the system makes them (Wine 8 makes none), a change never follows one.
void links(const std::string& root, const FolderHandle& top, const FolderHandle& sub) {
  // The folder link leads to "inner", which files made and which must still be there.
  check(write_new(sub, "target.txt", "target"), "create: a link's target");
  const std::string file_link = root + "\\sub\\link_file";
  const std::string folder_link = root + "\\sub\\link_folder";
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  // Wine's CreateSymbolicLink says it made a link and makes none: the attributes tell.
  const auto made = [](const std::string& path) {
    // The attributes are those of the link itself and not of its target, so this also tells a link
    // from an ordinary file.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  };
  ::CreateSymbolicLinkA(file_link.c_str(), "target.txt", kUnprivileged);
  ::CreateSymbolicLinkA(folder_link.c_str(), "inner", SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged);
  const bool made_file = made(file_link);
  const bool made_folder = made(folder_link);
  int os_error = 0;
  // Both links are needed for the checks below, so one missing link skips the whole group.
  if (!made_file || !made_folder) {
    std::printf("SKIP links: the system made none\n");
  } else {
    check(sub.look("link_file").kind == EntryKind::kLink, "look: a link to a file");
    check(sub.look("link_folder").kind == EntryKind::kLink, "look: a link to a folder");
    refused(sub.read_file("link_file", &os_error).has_value(), os_error, kIsLink,
            "read_file: a link");
    refused(sub.folder("link_folder", &os_error).is_open(), os_error, kIsLink, "folder: a link");
    refused(sub.folder("link_file", &os_error).is_open(), os_error, kIsLink,
            "folder: a link to a file");
    refused(sub.rename_no_replace("link_file", "renamed", &os_error), os_error, kIsLink,
            "rename_no_replace: a link");
    // A link already takes the name, so create reports it as in use and not as a link; nothing may
    // be written through to the target.
    refused(sub.create("link_file", &os_error).is_open(), os_error, kFileExists,
            "create: over a link");
    // remove refuses a real folder but takes a link to one, because only the link goes.
    check(sub.remove("link_file", &os_error) && sub.remove("link_folder", &os_error),
          "remove: the links themselves", os_error);
    // Had a removal followed its link, the file or the folder behind it would be missing here.
    check(read(sub, "target.txt") == "target" && sub.look("inner").kind == EntryKind::kFolder,
          "remove: what the links led to is still there");
  }
  // A junction the caller made in the scratch folder beforehand (mklink /J), where it could.
  if (top.look("junction").kind == EntryKind::kMissing) {
    // Looked up in the top folder and apart from the links above, so it is tried even where no
    // symbolic link could be made.
    std::printf("SKIP junction: none was made\n");
  } else {
    check(top.look("junction").kind == EntryKind::kLink, "look: a junction is a link");
    refused(top.folder("junction", &os_error).is_open(), os_error, kIsLink, "folder: a junction");
  }
  sub.remove("target.txt", &os_error);
}

}  // namespace

// The order of the calls matters: folders makes "sub", files fills it, renames empties it down to
// "inner", and names_win32_refuses then expects that entry alone. From there on, each group that
// adds files to "sub" removes them again. The exit code is 2 for wrong usage and 1 for a failed
// check.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: folder_handle_probe FOLDER\n");
    return 2;
  }
  const std::string root = argv[1];
  int os_error = 0;
  const FolderHandle top = FolderHandle::open(root, &os_error);
  check(top.is_open(), "open: the scratch folder", os_error);
  // Without this folder no other check means anything, so the run ends here without the closing
  // count.
  if (!top.is_open()) return 1;
  folders(root, top);
  // This handle stays open to the end of main, which held_folder depends on.
  const FolderHandle sub = top.folder("sub", &os_error);
  check(sub.is_open(), "folder: the folder made", os_error);
  if (!sub.is_open()) return 1;
  files(sub);
  renames(sub);
  names_win32_refuses(sub);
  devices_are_no_files(root, sub);
  held_folder(root, sub);
  shared_with_others(root, sub);
  cut_write(sub);
  links(root, top, sub);
  // Works by path in a folder of its own, so it needs nothing from "sub".
  names_outside_the_code_page(root);
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
