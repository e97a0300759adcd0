// TFolderListing: the files of a folder that a folder load shows, read from the file system. The
// first entries are read at once on the calling (GUI) thread; a larger folder is read on to the
// end by a thread of its own (which shares reading the files' status with a few helpers), so no
// step of the GUI thread grows with the folder.
//
// Threads: create and ask it on one thread; it may be destroyed on another once that one is done
// with it (the core frees listings off the GUI thread). OnDone runs on the listing's own thread,
// once, when the listing went on there; it must only hand the news to the GUI thread (a poster).
#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Whether a name with this file type and size is one a folder load lists (and the folder watch
// reacts to): a plain name that does not start with ".", a regular file (links followed) of at
// least 128 bytes. The one type test of both.
[[nodiscard]] bool IsListedFile(const QString& Name, bool RegularFile, int64_t Size);
// A < B by code points (the order of their UTF-8 bytes, which is how the catalogue orders names).
[[nodiscard]] bool CodePointLess(QStringView A, QStringView B);
// Whether the listing alone gives the keys of this sort mode (name, folder, size, format by the
// extension, the file dates), so that a folder load can show its files in order before they are read.
[[nodiscard]] bool ListingKnowsSortKeys(int SortMode);
// IsListedFile for a file on disk (its status read through links). False when it is missing.
[[nodiscard]] bool IsListedPath(const QString& Folder, const QString& Name);

// What the listing read of a file's status besides its type: the sort keys a view may order by
// before the file is decoded.
struct TListedStamp {
    int64_t Size = 0;
    double Created = 0;
    double Modified = 0;
};

// The listed names, sorted without regard to case (then exactly, so the order is stable), and
// a way to find each. Names are found by a binary search of the code-point order rather than
// through a hash: hashing a large folder's names cost more than sorting them, and the load
// waited for it.
struct TFolderFiles {
    QStringList Names;
    // The positions of Names in code-point order (CodePointLess), the order of the catalogue's
    // rows, so that they can be matched walking both in step.
    std::vector<int> ByCodePoint;
    // The place of each name of Names in ByCodePoint (not of those Add listed).
    std::vector<int> CodePointRank;
    // The size and times of each name the listing read (Names' order; not those Add listed).
    std::vector<TListedStamp> Stamps;
    // True when the listing was asked for a sort mode it knows the keys of (TFolderListing): then
    // ViewOrder holds the positions of Names in the view's order in that mode, or is empty when
    // Names stand in that order already.
    bool ViewOrdered = false;
    std::vector<int> ViewOrder;
    // True when the whole folder was read; False when it could not be opened or reading it failed
    // part-way (then Names is not the folder's complete content).
    bool Complete = false;

    // The position of Name in Names; -1 when it is not listed.
    [[nodiscard]] int Find(const QString& Name) const;
    // Find for names asked in code-point order (start Cursor at 0): the cursor walks the
    // code-point order along with them, so a name costs a comparison or two; a name off the walk
    // is looked up as Find does.
    [[nodiscard]] int FindInStep(const QString& Name, size_t& Cursor) const;
    // Lists Name after the others (a file the program itself made once the folder was listed);
    // False when it was listed already.
    bool Add(const QString& Name);

private:
    // The names Add listed, which the code-point order does not hold.
    QHash<QString, int> added_;
};

class TFolderListing {
public:
    // Reads up to Budget entries of Folder at once; when the folder has more, the rest is read on
    // a thread of its own, which calls OnDone when it has finished. With a SortMode whose keys the
    // listing knows (ListingKnowsSortKeys), the result also holds the view's order in that mode.
    TFolderListing(const QString& Folder, size_t Budget, std::function<void()> OnDone, int SortMode = 0,
                   bool Descending = false);
    // Stops the thread (it ends after its current entry) and waits for it.
    ~TFolderListing();
    TFolderListing(const TFolderListing&) = delete;
    TFolderListing& operator=(const TFolderListing&) = delete;

    // True when the listing was complete within the budget: Take() may be called at once, and
    // OnDone will not be called.
    [[nodiscard]] bool DoneAtOnce() const { return doneAtOnce_; }
    // True when the result is in (Take() will not wait); OnDone may still be on its way.
    [[nodiscard]] bool Done() const;
    // The result; call after DoneAtOnce() or after OnDone ran. Once.
    [[nodiscard]] TFolderFiles Take();

private:
    struct TState;
    std::shared_ptr<TState> state_;
    bool doneAtOnce_ = false;
    std::jthread thread_;
};
