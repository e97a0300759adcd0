// THighlights: the highlight switches and the marks they set.
#include "vdHighlights.h"

#include "vdVireldo.h"

bool THighlights::IsOn(THighlight Which) const
{
    switch (Which) {
    case THighlight::Animated:
        return animated_;
    case THighlight::Uncategorized:
        return uncategorized_;
    case THighlight::Unrated:
        return unrated_;
    case THighlight::InvalidExt:
        return invalidExt_;
    }
    // A value outside the four cases reads as off.
    return false;
}

void THighlights::Set(THighlight Which, bool On)
{
    switch (Which) {
    case THighlight::Animated:
        animated_ = On;
        break;
    case THighlight::Uncategorized:
        uncategorized_ = On;
        break;
    case THighlight::Unrated:
        unrated_ = On;
        break;
    case THighlight::InvalidExt:
        invalidExt_ = On;
        break;
    }
    // Every visible item is marked again even when the switch did not change.
    UpdateAll();
}

void THighlights::Update(TImageItem& Item) const
{
    // One highlight that is on and matches is enough: with only Unrated on, an item rated 0 is
    // marked and any other is cleared.
    Item.Highlighted = (animated_ && Item.Animated) || (uncategorized_ && !Item.HasCategories) ||
                       (unrated_ && Item.Rating == 0) || (invalidExt_ && !Item.ExtensionMatches);
}

void THighlights::UpdateAll()
{
    // Items outside the visible list keep their mark until Update is called for them.
    for (TImageItem* item : core_.VisibleList({}))
        Update(*item);
    core_.Grid().Redraw();
}
