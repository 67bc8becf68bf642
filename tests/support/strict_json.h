// Whether strict JSON readers take a document: python3's json module (valid UTF-8, no control
// character in a string, no NaN, no lone surrogate) and jq, where they are installed.
#pragma once

#include <string>

namespace vx::testing {

// Empty when every installed reader takes the document, else what the first that refused said.
// `readers` counts the readers that were found.
std::string strict_json_refusal(const std::string& document, int* readers = nullptr);

}  // namespace vx::testing
