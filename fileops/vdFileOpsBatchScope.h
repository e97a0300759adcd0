// TFileOpsBatchScope: a file-operation batch (TVireldo::FileOps) held open for the scope's
// lifetime. While it is open the folder watch is muted and the items whose files left the disk
// wait; they leave the view together when the batch closes. GUI thread only.
#pragma once

class TVireldo;

// How a scope opens and closes its batch.
enum class TFileOpsBatchKind {
    // Opens a batch when none is open and closes whichever batch is open at its end (a command
    // acting on many files; the folder commands).
    Explicit,
    // Opens a batch only a single operation closes: an outer batch, when one is open, stays open.
    Implicit,
};

class TFileOpsBatchScope {
public:
    explicit TFileOpsBatchScope(TVireldo& Core, TFileOpsBatchKind Kind = TFileOpsBatchKind::Explicit);
    // Closes the batch; a failure of the view's update is noted in the core, never thrown.
    ~TFileOpsBatchScope();
    TFileOpsBatchScope(const TFileOpsBatchScope&) = delete;
    TFileOpsBatchScope& operator=(const TFileOpsBatchScope&) = delete;

private:
    TVireldo& core_;
    TFileOpsBatchKind kind_;
};
