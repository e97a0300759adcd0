// TFailedDecodes: the files whose thumbnail could not be made, each with the size and
// modification time it had then, so that an unchanged file is not decoded again at every visit
// of its folder. Kept in memory only; GUI thread only.
#pragma once
#include <QHash>
#include <QString>

#include <cstdint>

// What tells cheaply whether a file changed: its size and modification time (nanoseconds).
struct TFileStamp {
    int64_t Size = -1;
    int64_t ModifiedNs = 0;
    bool operator==(const TFileStamp&) const = default;
};

// The stamp of the file at Path (links followed); False when it cannot be read.
[[nodiscard]] bool ReadFileStamp(const QString& Path, TFileStamp& Stamp);

class TFailedDecodes {
public:
    // The decode of Path failed on the file as Stamp describes it, for Cause (the decoder's words);
    // a stamp that could not be read is not kept.
    void Note(const QString& Path, const TFileStamp& Stamp, const QString& Cause = {});
    // Why Path's decode failed, while it is kept; empty when it is not.
    [[nodiscard]] QString CauseOf(const QString& Path) const;
    // Path's thumbnail was made: it is no failure any more.
    void Forget(const QString& Path) { failed_.remove(Path); }
    // True when Path failed before and has not changed since (its stamp is read now); a changed
    // or vanished file is forgotten.
    [[nodiscard]] bool FailedBefore(const QString& Path);
    [[nodiscard]] int Count() const { return int(failed_.size()); }
    void Clear() { failed_.clear(); }

private:
    struct TFailure {
        TFileStamp Stamp;
        QString Cause;
    };
    QHash<QString, TFailure> failed_;
};
