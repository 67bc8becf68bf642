/*
 * Reads a file once, in pieces, for its identity, size and SHA-256; a caller may take each piece
 * in the same pass, as a copy does.
 */
#include "pictures/fixes/held_file.h"

#include <vector>

#include "report/files.h"
#include "report/sha256.h"

namespace vx::pictures {

std::optional<Held> read_held(const platform::FolderHandle& folder, const std::string& name,
                              std::string* why,
                              const std::function<bool(std::string_view)>& piece) {
  int os_error = 0;
  platform::OpenedFile file = folder.open_file(name, &os_error);
  if (!file.is_open()) {
    *why = report::open_failure(os_error);
    return std::nullopt;
  }
  Held held;
  // Taken from the open file, so it belongs to the bytes read even if the name changes hands.
  held.id = file.info().id;
  report::Sha256 hash;
  std::vector<char> buffer(kPiece);
  for (;;) {
    const std::optional<size_t> got = file.read(buffer.data(), buffer.size(), &os_error);
    if (!got) {
      *why = report::open_failure(os_error);
      return std::nullopt;
    }
    if (*got == 0) break;
    const std::string_view bytes(buffer.data(), *got);
    hash.add(bytes);
    held.size += *got;
    // Stopped by the caller: *why stays unset, so make_new tells this from a failed read by its
    // own `written`.
    if (piece && !piece(bytes)) return std::nullopt;
  }
  held.sha256 = hash.hex_digest();
  return held;
}

std::string step_failure(int os_code) {
  if (os_code == platform::kFileExists) return "a file of that name is there: nothing was replaced";
  return report::open_failure(os_code);
}

}  // namespace vx::pictures
