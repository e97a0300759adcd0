// TItemCommands: commands that change items of the view for those who hold them read-only.
#include "vdItemCommands.h"

#include "vdThumbWorkers.h"
#include "vdVireldo.h"

TItemCommands::TItemCommands(TVireldo& Core) : core_(Core) {}

bool TItemCommands::FileRewritten(const TImageItem& Item, int Width, int Height)
{
    // An item the core does not hold returns false before anything is changed.
    TImageItem* own = core_.Own(&Item, {});
    if (!own)
        return false;
    // It is held for the whole command, so its destructor runs after the last step.
    const TCheckOnReturn checkOnReturn{core_};
    own->Width = Width;
    own->Height = Height;
    core_.RefreshFileInfo(own, true, 0, 0);
    core_.ClearMemoryCache(true, true);
    // The request is recorded first. It is handed to the workers only after the repaint, by
    // QueueRegenerations.
    core_.Workers().RequestRegenerate(own);
    core_.Grid().Redraw();
    core_.Workers().QueueRegenerations();
    return true;
}

void TItemCommands::RemakeThumbnails(std::span<const TImageItem* const> Items)
{
    const TCheckOnReturn checkOnReturn{core_};
    for (const TImageItem* item : Items)
        core_.Workers().RequestRegenerate(item);
    core_.Grid().Redraw();
    core_.Workers().QueueRegenerations();
}
