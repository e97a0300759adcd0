// TCoreItemsKey: the key to the core's writable items. The windows, the scripts, the editor and
// the file operations hold the view's items read-only and change them through the core's
// commands; only the core's own parts make this key, to reach the writable item behind a
// read-only one (TVireldo::Own, OwnItems, VisibleList).
#pragma once

class TCoreItemsKey {
    friend class TVireldo;
    friend class TSelection;
    friend class TOrganiser;
    friend class TCatalogueEdits;
    friend class TFileOpsBatch;
    friend class TPictureConversion;
    friend class TItemCommands;
    friend class TCorePreviewHost;
    friend class TCoreCatalogueHost;
    friend class TViewSort;
    friend class THighlights;
    friend class TThumbMemory;
    friend class TInMemoryEdits;
    friend class TThumbGrid;
    friend class TThumbWorkers;
    friend class TViewItems;
    friend class TCoreTestHooks;
    TCoreItemsKey() = default;
};
