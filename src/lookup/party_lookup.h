// Supplier and customer lookups.
#pragma once

#include <string>

#include "lookup/image_folders.h"

namespace vx {

enum class PartyKind { kSupplier, kCustomer };

// Seeks the code, as the caller gave it, in the party table open in the current work area and
// gives the result message: the party's name and address, or that it does not exist. A found
// party's image folder is made when missing.
std::string party_lookup(PartyKind kind, const std::string& code, const DatabasePath& db);

}  // namespace vx
