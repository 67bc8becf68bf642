// Supplier and customer lookups.
#pragma once

#include <string>

#include "lookup/image_folders.h"

namespace vx {

enum class PartyKind { kSupplier, kCustomer };

struct PartyResult {
  std::string message;
  ImageFolderStep folder;  // a found party's image folder, made when missing
};

// Seeks the code, as the caller gave it, in the party table open in the current work area and
// gives the result message: the party's name and address, or that it does not exist. Only table
// work: the image folder is left to the caller, for after it.
PartyResult party_lookup(PartyKind kind, const std::string& code);

}  // namespace vx
