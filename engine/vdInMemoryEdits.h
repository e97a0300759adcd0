// TInMemoryEdits: commands that change marks of single items and the visible list in memory only
// (the scripts' item and list commands, a window's tag marks); the catalogue keeps its values
// until the folder is loaded again. Owned by the core (TVireldo::InMemory()); GUI thread only.
#pragma once
#include "vdCoreKinds.h"

class TImageItem;
class TVireldo;

class TInMemoryEdits {
public:
    explicit TInMemoryEdits(TVireldo& Core);
    TInMemoryEdits(const TInMemoryEdits&) = delete;
    TInMemoryEdits& operator=(const TInMemoryEdits&) = delete;

    // One mark of Item (rating and colour 0..5, anything else ignored; flags 0 or 1); repaints.
    void SetItemMark(const TImageItem& Item, TItemMark Mark, int Value);
    // Every visible item untagged (items hidden by a filter keep their tags); repaints once.
    void ClearTags();
    // Item (of AllItems; any other is left alone) joins the end of the visible list, or leaves it; no repaint, no event.
    void SetItemVisible(const TImageItem& Item, bool Show);
    // Empties the visible list, with the selection and focus; no repaint, no event.
    void ClearVisible();
    // Frees every item that is not visible.
    void CommitVisible();

private:
    TVireldo& core_;
};
