// FilesOnDisk: which of many catalogued files are still on disk, for the views that fill
// themselves from the catalogue (a row outlives its file until "Delete Orphaned Files").
#pragma once
#include <QString>

#include <cstdint>
#include <vector>

// One entry per path: 1 when the path names a regular file now, 0 when nothing (or no regular
// file) is there. A place that cannot be looked at (no permission, an I/O error) counts as
// present: only a file known to be missing is left out. A long list is looked at by several
// threads at once (the caller waits); a short one on the calling thread. Any thread.
[[nodiscard]] std::vector<uint8_t> FilesOnDisk(const std::vector<QString>& Paths);
