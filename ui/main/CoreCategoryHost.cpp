/*
 * Adapts the core to the category trees' host interface. Each call first asks the Core function
 * for the current core and goes on only when it exists and is initialised. Otherwise readers get
 * empty lists and commands return False without showing anything. Commands go through the core's
 * Organiser or CatalogueEdits, and their failures are shown through Report with a caption of their
 * own.
 */
#include "CoreCategoryHost.h"

#include "ErrorBox.h"
#include "vdError.h"
#include "vdVireldo.h"
#include "vdOrganiser.h"
#include "vdCatalogueEdits.h"

namespace {

// Returned by reference while no core is ready, so callers still get a valid, empty container.
const TCategoryList EmptyList;
const TCategoryDict EmptyDict;

} // namespace

TCoreCategoryHost::TCoreCategoryHost(std::function<TVireldo*()> Core) : core_(std::move(Core)) {}

TVireldo* TCoreCategoryHost::Ready() const
{
    TVireldo* c = core_ ? core_() : nullptr;
    return c && c->Initialized ? c : nullptr;
}

const TCategoryList& TCoreCategoryHost::Categories() const
{
    TVireldo* c = Ready();
    return c ? c->Tags() : EmptyList;
}

const TCategoryDict& TCoreCategoryHost::CategoryByID() const
{
    TVireldo* c = Ready();
    return c ? c->TagByID() : EmptyDict;
}

bool TCoreCategoryHost::HasSelection() const
{
    TVireldo* c = Ready();
    return c && !c->Selection().Items().empty();
}

bool TCoreCategoryHost::AssignToSelection(const std::vector<int>& TagIDs, bool Add,
                                          const std::function<void()>& Refused)
{
    TVireldo* c = Ready();
    if (!c || c->Selection().Items().empty())
        return false;
    const std::vector<const TImageItem*> items = c->Selection().Items().Copy();
    const TStatus stored = Add ? c->CatalogueEdits().AddTags(items, TagIDs) : c->CatalogueEdits().RemoveTags(items, TagIDs);
    // OnAssigned runs whether or not the edit was stored, so the marks and counts refresh either
    // way. Refused runs before Report shows the error box.
    if (OnAssigned)
        OnAssigned();
    if (!stored && Refused)
        Refused();
    return Report(stored, QStringLiteral("Categories"));
}

void TCoreCategoryHost::SetCategoryExpanded(int TagID, bool Expanded)
{
    if (TVireldo* c = Ready())
        c->Organiser().SetCategoryExpanded(TagID, Expanded);
}

bool TCoreCategoryHost::RenameCategory(int TagID, const QString& Label)
{
    TVireldo* c = Ready();
    return c && Report(c->Organiser().RenameCategory(TagID, Label), QStringLiteral("Edit Category Name"));
}

bool TCoreCategoryHost::SaveCategoryPlaces(const std::vector<TCategoryPlace>& Places)
{
    TVireldo* c = Ready();
    return c && Report(c->Organiser().SaveCategoryPlaces(Places), QStringLiteral("Categories"));
}
