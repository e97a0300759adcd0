// THighlights: the four highlights of the view (animated, uncategorised, unrated, a wrong
// extension) and the mark they leave on each item (TImageItem::Highlighted), which the grid
// paints. Held by the core (TVireldo::Highlights()); GUI thread only.
#pragma once
#include "vdCoreKinds.h"

class TImageItem;
class TVireldo;

class THighlights {
public:
    explicit THighlights(TVireldo& Core) : core_(Core) {}
    THighlights(const THighlights&) = delete;
    THighlights& operator=(const THighlights&) = delete;

    [[nodiscard]] bool IsOn(THighlight Which) const;
    // Turns a highlight on or off, marks every visible item again and repaints.
    void Set(THighlight Which, bool On);
    // Marks Item by the highlights that are on (after a change of its flags, rating or
    // categories).
    void Update(TImageItem& Item) const;
    // Marks every visible item again and repaints.
    void UpdateAll();

private:
    TVireldo& core_;
    bool animated_ = false;
    bool uncategorized_ = false;
    bool unrated_ = false;
    bool invalidExt_ = false;
};
