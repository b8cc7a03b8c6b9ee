#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes bytes to path through a temporary file beside it and a rename, so
// that a reader never sees a half-written file.
bool writeFileAtomically(const std::string &path, const std::vector<std::uint8_t> &bytes, std::string &error);
