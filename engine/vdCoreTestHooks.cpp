// TCoreTestHooks: the tests' and benches' way inside the core (WaitConverted is beside the
// conversion, in vdPictureConversion.cpp).
#include "vdCoreTestHooks.h"
#include "vdCoreParts.h"

#include "vdDisposer.h"
#include "vdThumbMemory.h"
#include "vdThumbResidency.h"
#include "vdVireldo.h"
#include "vdViewSort.h"

#include <utility>

void TCoreTestHooks::SetThumbDecodeHook(TThumbGeneratorThread::TDecodeHook Hook)
{
    core_.parts_->scheduler_->SetDecodeHook(std::move(Hook));
}

void TCoreTestHooks::SetLoadStateTrace(std::function<void(int State)> Trace)
{
    core_.parts_->loadStateTrace_ = std::move(Trace);
}

void TCoreTestHooks::SetBrokenRuleHandler(std::function<void(const QString& Why)> Handler)
{
    core_.parts_->rules_.brokenRule_ = std::move(Handler);
}

void TCoreTestHooks::SetThumbMemoryLimit(int64_t Bytes)
{
    TVireldo& c = core_;
    std::unique_ptr<TThumbResidency> held =
        std::exchange(c.parts_->thumbs_->residency_, std::make_unique<TThumbResidency>(Bytes));
    // The thumbnails held now are counted again, in the view's order, and trimmed to the new limit.
    for (const auto& item : c.parts_->allItems_)
        if (held->Contains(item.get()))
            c.parts_->thumbs_->NoteThumbnailHeld(*item);
}

void TCoreTestHooks::SetBackgroundSortMin(size_t Count) { core_.Sorting().SetBackgroundSortMin(Count); }

void TCoreTestHooks::AssumeOpenFolder(const QString& Folder) { core_.parts_->openFolder_.currentFolder_ = Folder; }

size_t TCoreTestHooks::WaitForDisposals() { return core_.parts_->disposer_->Drain(); }

TImageItem* TCoreTestHooks::Writable(const TImageItem* Item) const { return core_.Own(Item, {}); }
