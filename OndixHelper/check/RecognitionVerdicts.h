// The verdict file of language data checks (RecognitionVerdictFile): lines
// "safe|damaged <SHA-256 of the bytes, hex> <path>", the newest last, at most a few hundred. Read
// and written only off a reading thread: it lies in the user's home, which may hang.
#pragma once

#include <optional>
#include <string>

namespace ondixcheck {

// The verdict kept for `path` holding the bytes of `digest`: true safe, false damaged; nothing when
// none is kept (or the file is not a regular file).
std::optional<bool> StoredVerdict(const std::string& file, const std::string& path, const std::string& digest);

// Keeps a verdict: the file is written whole beside itself and renamed over itself. A verdict that
// cannot be kept (no cache folder, a full disk) is tried again in a later run.
void StoreVerdict(const std::string& file, const std::string& path, const std::string& digest, bool safe);

}  // namespace ondixcheck
