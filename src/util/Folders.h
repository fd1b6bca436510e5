// Creating folders together with the folders above them.
#pragma once

#include <string>

// Creates `folder` and every missing folder above it (a trailing '/' is allowed).
// True when it exists as a folder afterwards; `error`, when given, receives why not.
bool fn_bMakeFolders(const std::string& folder, std::string* error = nullptr);
// Creates the folder part of a file path: everything up to its last '/' (nothing
// when it has none).
bool fn_bMakeParentFolders(const std::string& filePath, std::string* error = nullptr);
