/*
 * Remembers, for each path whose decode failed, the stamp the file had then and the decoder's
 * cause. FailedBefore reads the stamp again and keeps the entry only while it still matches.
 */
#include "vdFailedDecodes.h"

#include "FileNameCodec.h"

#include <sys/stat.h>

bool ReadFileStamp(const QString& Path, TFileStamp& Stamp)
{
    struct stat st;
    if (Path.isEmpty() || ::stat(EncodeFileName(Path).constData(), &st) != 0)
        return false;
    Stamp.Size = int64_t(st.st_size);
    // Seconds and nanoseconds are joined: 2 s and 5 ns give 2000000005.
    Stamp.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    return true;
}

void TFailedDecodes::Note(const QString& Path, const TFileStamp& Stamp, const QString& Cause)
{
    // A Size below zero is TFileStamp's default, a stamp never read.
    if (Path.isEmpty() || Stamp.Size < 0)
        return;
    failed_.insert(Path, TFailure{Stamp, Cause});
}

QString TFailedDecodes::CauseOf(const QString& Path) const
{
    const auto it = failed_.constFind(Path);
    return it == failed_.constEnd() ? QString() : it->Cause;
}

bool TFailedDecodes::FailedBefore(const QString& Path)
{
    const auto it = failed_.find(Path);
    if (it == failed_.end())
        return false;
    TFileStamp now;
    // A stamp that can no longer be read also removes the entry.
    if (ReadFileStamp(Path, now) && now == it->Stamp)
        return true;
    failed_.erase(it);
    return false;
}
