// TFMain: the actions on marks of the view: the four highlights and the commands that select or
// show the highlighted images, the user's tags, select all / none / invert, and the rating and
// colour-label actions on the selection.
#include "Form.Main.h"

#include "vdImageItem.h"
#include "vdVireldo.h"

#include <QAction>

#include <algorithm>
#include <unordered_set>

namespace {

bool IsHighlighted(const TImageItem& Item) { return Item.Highlighted; }
bool IsTagged(const TImageItem& Item) { return Item.Tagged; }

} // namespace

void TFMain::ConnectMarkActions()
{
    if (!FCore || !FCore->Initialized)
        return;
    // Each action runs its handler inside Guard.
    auto Connect = [this](const char* Name, void (TFMain::*Handler)()) {
        QAction* A = Action(QLatin1String(Name));
        A->setEnabled(true);
        connect(A, &QAction::triggered, this, [this, Handler] { Guard([this, Handler] { (this->*Handler)(); }); });
    };
    Connect("actHLAnimated", &TFMain::actHLAnimatedExecute);
    Connect("actHLUncategorized", &TFMain::actHLUncategorizedExecute);
    Connect("actHLUnrated", &TFMain::actHLUnratedExecute);
    Connect("actHLInvalidExt", &TFMain::actHLInvalidExtExecute);
    Connect("actHLDoSelect", &TFMain::actHLDoSelectExecute);
    Connect("actHLDoFilter", &TFMain::actHLDoFilterExecute);
    Connect("actSelectAll", &TFMain::actSelectAllExecute);
    Connect("actSelectNone", &TFMain::actSelectNoneExecute);
    Connect("actSelectInvert", &TFMain::actSelectInvertExecute);
    Connect("actTagsClear", &TFMain::actTagsClearExecute);
    Connect("actTagsFilter", &TFMain::actTagsFilterExecute);
    Connect("actTagsSelectTagged", &TFMain::actTagsSelectTaggedExecute);
    Connect("actTagsShowBox", &TFMain::actTagsShowBoxExecute);
    Connect("actClearRatingColor", &TFMain::actClearRatingColorExecute);
    // The rating actions share one handler, the colour actions another; the Tag is the value.
    for (int I = 0; I <= 5; ++I) {
        for (const auto& Kind : {std::pair{"actRating", &TFMain::actRating0Execute},
                                 std::pair{"actColor", &TFMain::actColor0Execute}}) {
            // A named copy: clang 14 cannot capture a structured binding in a lambda.
            const auto Handler = Kind.second;
            QAction* A = Action(QLatin1String(Kind.first) + QString::number(I));
            A->setEnabled(true);
            connect(A, &QAction::triggered, this, [this, A, Handler] { Guard([this, A, Handler] { (this->*Handler)(A); }); });
        }
    }
}

// ---------------------------------------------------------------- highlights

void TFMain::ToggleHighlightFlag(bool& Flag)
{
    Flag = !Flag;
    if (FCore)
        FCore->UpdateHighlights();
}

// The core's flag follows the action's check mark: a flag changed elsewhere (a script) cannot
// leave the two out of step.
void TFMain::FollowHighlightAction(const QString& ActionName, bool TVireldo::*Flag)
{
    if (!FCore)
        return;
    bool& F = (*FCore).*Flag;
    if (F != Action(ActionName)->isChecked())
        ToggleHighlightFlag(F);
    else
        FCore->UpdateHighlights();
}

void TFMain::actHLAnimatedExecute() { FollowHighlightAction(QStringLiteral("actHLAnimated"), &TVireldo::HLAnimated); }
void TFMain::actHLUncategorizedExecute()
{
    FollowHighlightAction(QStringLiteral("actHLUncategorized"), &TVireldo::HLUncategorized);
}
void TFMain::actHLUnratedExecute() { FollowHighlightAction(QStringLiteral("actHLUnrated"), &TVireldo::HLUnrated); }
void TFMain::actHLInvalidExtExecute()
{
    FollowHighlightAction(QStringLiteral("actHLInvalidExt"), &TVireldo::HLInvalidExt);
}

void TFMain::actHLDoSelectExecute() { SelectMarked(IsHighlighted); }
void TFMain::actHLDoFilterExecute() { ShowMarked(IsHighlighted); }

void TFMain::SelectMarked(bool (*Marked)(const TImageItem&))
{
    if (!FCore)
        return;
    TVireldo& C = *FCore;
    // No focus, nothing selected (in viewer mode too, where SelectIndex keeps the selection).
    C.SelectIndex(-1, true, false);
    C.Selection.clear();
    int First = -1;
    for (size_t I = 0; I < C.VisibleItems.size(); ++I) {
        if (!Marked(*C.VisibleItems[I]))
            continue;
        if (First < 0)
            First = int(I);
        C.Selection.push_back(C.VisibleItems[I]);
    }
    if (First >= 0)
        C.SelectIndex(First, false, false);
    else
        C.Redraw(); // the cleared selection is shown
}

void TFMain::ShowMarked(bool (*Marked)(const TImageItem&))
{
    if (!FCore || FCore->VisibleItems.empty())
        return;
    TVireldo& C = *FCore;
    for (size_t I = C.VisibleItems.size(); I-- > 0;)
        if (!Marked(*C.VisibleItems[I]))
            C.VisibleItems.erase(C.VisibleItems.begin() + std::ptrdiff_t(I));
    C.RenumberItems();
    // A shorter list must not leave the grid scrolled past its end.
    if (C.Columns > 0) {
        const int Rows = int((C.VisibleItems.size() + size_t(C.Columns) - 1) / size_t(C.Columns));
        C.TopRow = std::clamp(C.TopRow, 0, std::max(0, Rows - 1));
    } else {
        C.TopRow = 0;
    }
    C.Redraw();
    if (C.OnListChanged)
        C.OnListChanged();
}

// ---------------------------------------------------------------- tags

void TFMain::actTagsClearExecute()
{
    if (!FCore)
        return;
    // Items hidden by a filter keep their tags.
    for (TImageItem* Item : FCore->VisibleItems)
        Item->Tagged = false;
    FCore->Redraw();
}

void TFMain::actTagsFilterExecute() { ShowMarked(IsTagged); }
void TFMain::actTagsSelectTaggedExecute() { SelectMarked(IsTagged); }

void TFMain::actTagsShowBoxExecute()
{
    if (!FCore)
        return;
    FCore->ShowMarkBoxes = Action(QStringLiteral("actTagsShowBox"))->isChecked();
    FCore->Redraw();
}

// ---------------------------------------------------------------- selection

void TFMain::RaiseSelectionChanged()
{
    if (FCore->OnSelectionChanged)
        FCore->OnSelectionChanged();
}

void TFMain::actSelectAllExecute()
{
    if (!FCore)
        return;
    // The focus stays.
    FCore->Selection = FCore->VisibleItems;
    FCore->Redraw();
    RaiseSelectionChanged();
}

void TFMain::actSelectNoneExecute()
{
    if (!FCore)
        return;
    FCore->SelectIndex(-1, true, false);
    FCore->Redraw();
    RaiseSelectionChanged();
}

void TFMain::actSelectInvertExecute()
{
    if (!FCore)
        return;
    TVireldo& C = *FCore;
    if (C.Selection.empty()) {
        actSelectAllExecute();
        return;
    }
    const std::unordered_set<const TImageItem*> Was(C.Selection.begin(), C.Selection.end());
    // Nothing is focused afterwards.
    C.SelectIndex(-1, true, false);
    C.Selection.clear(); // also in viewer mode, where SelectIndex keeps the selection
    for (TImageItem* Item : C.VisibleItems)
        if (!Was.contains(Item))
            C.Selection.push_back(Item);
    C.Redraw();
    RaiseSelectionChanged();
}

// ---------------------------------------------------------------- ratings and colour labels

bool TFMain::ApplyRatingOrColor(uint8_t Kind, int Value)
{
    if (!FCore)
        return false;
    if (Value < 0 || Value > 5) {
        ShowError(QStringLiteral("Error"), QStringLiteral("A rating or colour label runs from 0 to 5, not %1.").arg(Value));
        return false;
    }
    if (!FCore->SetRatingOrColor(Kind, uint8_t(Value))) {
        ShowError(FCore->LastError);
        return false;
    }
    return true;
}

void TFMain::actRating0Execute(QAction* Sender) { ApplyRatingOrColor(0, Sender->data().toInt()); }
void TFMain::actColor0Execute(QAction* Sender) { ApplyRatingOrColor(1, Sender->data().toInt()); }

void TFMain::actClearRatingColorExecute()
{
    // The colour label first, then the rating; a failure stops there.
    if (ApplyRatingOrColor(1, 0))
        ApplyRatingOrColor(0, 0);
}
