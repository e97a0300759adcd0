/*
 * Tracks a progress range; Start, Step and Finish each set the fields, then call OnChange so the
 * window can show them.
 */
#include "vdProgressHelper.h"

void TProgressHelper::Start(int NewMax, int NewMin)
{
    Min = NewMin;
    Max = NewMax;
    Position = NewMin;
    Text.clear();
    Shown = true;
    if (OnChange)
        OnChange(*this);
}

void TProgressHelper::Step(int NewPosition, const QString& NewText)
{
    // An empty text shows offsets from Min: Min 10, Max 30 and position 15 give "5 of 20".
    Text = NewText.isEmpty() ? QStringLiteral("%1 of %2").arg(NewPosition - Min).arg(Max - Min) : NewText;
    Position = NewPosition;
    if (OnChange)
        OnChange(*this);
}

void TProgressHelper::Finish()
{
    Shown = false;
    if (OnChange)
        OnChange(*this);
}
