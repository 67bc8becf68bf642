#include "dbfntx/table_files.h"

#include <utility>

namespace vx::dbfntx {
namespace {

// The platform's opener, for reading and writing as the driver has always opened its files.
std::unique_ptr<ReadableFile> open_shared_or_exclusive(std::string_view path, platform::Share share,
                                                       int* os_error) {
  return open_platform_file(path, share, os_error);
}

FileOpener& opener_in_place() {
  static FileOpener opener = open_shared_or_exclusive;
  return opener;
}

}  // namespace

std::unique_ptr<ReadableFile> open_table_file(std::string_view path, platform::Share share,
                                              int* os_error) {
  return opener_in_place()(path, share, os_error);
}

FileOpener set_file_opener(FileOpener opener) {
  FileOpener previous = std::move(opener_in_place());
  opener_in_place() = opener ? std::move(opener) : FileOpener(open_shared_or_exclusive);
  return previous;
}

}  // namespace vx::dbfntx
