// TFolderLoadRun: what a folder load in progress holds between its steps on the GUI thread (the
// folder load's own; see vdFolderLoad.h). The listing reads the folder (its rest on a thread of its
// own); meanwhile the folder's catalogue rows are read ahead a page at a time; once the listing
// is in, the rows are matched to its names a page at a time; then every listed file joins the
// view a page at a time, in the listing's order of the view's sort mode (catalogued ones as their
// rows, new ones as items whose thumbnails the workers make); each step ends when its time is up
// and the next runs on a later turn of the event loop.
#pragma once
#include "vdFolderListing.h"
#include "vdFolderRowReader.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TImageItem;

struct TFolderLoadRun {
    enum TPhase { Reading, Catalogue, Joining, Done };

    uint64_t Generation = 0;
    // A step of this load is posted and has not begun yet (set from the listing's and the row
    // reader's threads too, which end before the run does).
    std::atomic<bool> StepPosted{false};
    int FolderID = 0;
    // The folder's stored sort mode (negative: descending; 0: none or unread), read before the
    // listing so that the listing finds the view's order in it.
    int StoredMode = 0;
    TPhase Phase = Reading;
    // The listing was complete within the load call (a small folder).
    bool AtOnce = false;
    std::unique_ptr<TFolderListing> Listing;
    TFolderFiles Files;
    // Names of Files already matched by a catalogue row, and the item made of that row (until it
    // joins the view).
    std::vector<bool> Taken;
    std::vector<std::unique_ptr<TImageItem>> Rows;
    qsizetype TakenCount = 0;
    // The catalogue pass: the name the next page starts after; True once the last page was read.
    QString After;
    bool CatalogueRead = false;
    // Rows come in the order of Files.ByCodePoint: the next of its names to compare a row with.
    size_t NextByCodePoint = 0;
    // The thread reading the folder's rows (a large folder's, while the window's connection has no
    // open transaction); null once it has ended or when the rows are read here.
    std::unique_ptr<TFolderRowReader> Reader;
    // Rows read while the listing was still running, and the next of them to match.
    std::vector<std::unique_ptr<TImageItem>> Ahead;
    size_t NextAhead = 0;
    // The files joining the view: the next position of the view's order to join; whether any of
    // them was new to the catalogue; whether the listing gave the view's order (Files.ViewOrdered).
    qsizetype NextJoin = 0;
    bool NewFiles = false;
    bool ViewOrdered = false;
    // Worker dealing index.
    int Deal = 0;
};
