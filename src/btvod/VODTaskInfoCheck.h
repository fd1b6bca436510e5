// What the store requires of a task descriptor before it touches the disk: sizes
// that agree with each other, torrent pieces made of whole VOD pieces, file paths
// that stay inside the task folder, and piece hashes for every piece when any.
// `error`, when given, receives the reason of a refusal.
#pragma once

#include "BTVODTaskInfo.h"

#include <string>

[[nodiscard]] bool fn_bCheckTaskInfo(const BTVODTaskInfo& info, std::string* error = nullptr);
// A relative path of non-empty components, none of them "." or "..".
[[nodiscard]] bool fn_bSafeRelativePath(const std::string& path);
// Whether the descriptor carries piece hashes to check (not absent, not all zero).
[[nodiscard]] bool fn_bHasPieceHashes(const BTVODTaskInfo& info);
