// The kinds the core's commands and events speak in: highlights, load states, what an info event
// reports, the marks a script sets on one item, and the outcome of building a category search.
#pragma once

// The four highlights of the view (THighlights::Set).
enum class THighlight : int { Animated, Uncategorized, Unrated, InvalidExt };

// Load states (TVireldo::LoadState).
enum TLoadState : int {
    lsIdle = 0,
    lsBusy = 1,     // a step that must not be interrupted
    lsReading = 2,  // reading the folder and the catalogue
    lsListing = 3,  // listing files or showing query results
    lsScanning = 4, // workers running
};

// What OnInfoChanged reports a change of (the numbers are the design's).
enum class TInfoKind : int {
    TopRow = 0,
    Layout = 2,
    ItemAdded = 3,
    SortMode = 6,
    SearchScope = 7,
    Groups = 8,
};

// The marks a script may set on one item.
enum class TItemMark { Rating, Color, NameFilter, Tagged, Highlighted };

// BuildTagFilterQuery's outcome: built; the core is busy (the wait message went to OnError);
// the scope is the current folder and there is none.
enum class TTagFilterResult { Built, Busy, NoFolder };
