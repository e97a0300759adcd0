// TFMain: the actions on marks of the view: the four highlights and the commands that select or
// show the highlighted images, the user's tags, select all / none / invert, and the rating and
// colour-label actions on the selection.
#include "Form.Main.h"
#include "vdInMemoryEdits.h"

#include "vdImageItem.h"
#include "vdVireldo.h"
#include "vdCatalogueEdits.h"

#include <QAction>

#include <algorithm>

namespace {

bool IsHighlighted(const TImageItem& Item) { return Item.Highlighted; }
bool IsTagged(const TImageItem& Item) { return Item.Tagged; }

} // namespace

void TFMain::ConnectMarkActions()
{
    if (!FCore || !FCore->Initialized)
        return;
    // Each action runs its handler inside Guard.
    auto Connect = [this](QAction* A, void (TFMain::*Handler)()) {
        A->setEnabled(true);
        connect(A, &QAction::triggered, this, [this, Handler] { Guard([this, Handler] { (this->*Handler)(); }); });
    };
    Connect(actHLAnimated, &TFMain::actHLAnimatedExecute);
    Connect(actHLUncategorized, &TFMain::actHLUncategorizedExecute);
    Connect(actHLUnrated, &TFMain::actHLUnratedExecute);
    Connect(actHLInvalidExt, &TFMain::actHLInvalidExtExecute);
    Connect(actHLDoSelect, &TFMain::actHLDoSelectExecute);
    Connect(actHLDoFilter, &TFMain::actHLDoFilterExecute);
    Connect(actSelectAll, &TFMain::actSelectAllExecute);
    Connect(actSelectNone, &TFMain::actSelectNoneExecute);
    Connect(actSelectInvert, &TFMain::actSelectInvertExecute);
    Connect(actTagsClear, &TFMain::actTagsClearExecute);
    Connect(actTagsFilter, &TFMain::actTagsFilterExecute);
    Connect(actTagsSelectTagged, &TFMain::actTagsSelectTaggedExecute);
    Connect(actTagsShowBox, &TFMain::actTagsShowBoxExecute);
    Connect(actClearRatingColor, &TFMain::actClearRatingColorExecute);
    // The rating actions share one handler, the colour actions another; the Tag is the value.
    for (int I = 0; I <= 5; ++I) {
        for (const auto& Kind :
             {std::pair{actRating[I], &TFMain::actRating0Execute}, std::pair{actColor[I], &TFMain::actColor0Execute}}) {
            // A named copy: clang 14 cannot capture a structured binding in a lambda.
            const auto Handler = Kind.second;
            QAction* A = Kind.first;
            connect(A, &QAction::triggered, this,
                    [this, A, Handler] { Guard([this, A, Handler] { (this->*Handler)(A); }); });
        }
    }
    // The marks act on the selection: enabled only while there is one.
    EnableSelectionActions(int(FCore->Selection().Items().size()), FCore->Selection().Focused());
}

// ---------------------------------------------------------------- highlights

// The core's flag follows the action's check mark: a flag changed elsewhere (a script) cannot
// leave the two out of step.
void TFMain::FollowHighlightAction(const QAction* Source, THighlight Which)
{
    if (FCore)
        FCore->Highlights().Set(Which, Source->isChecked());
}

void TFMain::actHLAnimatedExecute() { FollowHighlightAction(actHLAnimated, THighlight::Animated); }
void TFMain::actHLUncategorizedExecute() { FollowHighlightAction(actHLUncategorized, THighlight::Uncategorized); }
void TFMain::actHLUnratedExecute() { FollowHighlightAction(actHLUnrated, THighlight::Unrated); }
void TFMain::actHLInvalidExtExecute() { FollowHighlightAction(actHLInvalidExt, THighlight::InvalidExt); }

void TFMain::actHLDoSelectExecute() { SelectMarked(IsHighlighted); }
void TFMain::actHLDoFilterExecute() { ShowMarked(IsHighlighted); }

void TFMain::SelectMarked(bool (*Marked)(const TImageItem&))
{
    if (FCore)
        FCore->Selection().SelectWhere(Marked);
}

void TFMain::ShowMarked(bool (*Marked)(const TImageItem&))
{
    if (FCore)
        FCore->Filters().ShowOnlyWhere(Marked);
}

// ---------------------------------------------------------------- tags

void TFMain::actTagsClearExecute()
{
    if (!FCore)
        return;
    FCore->InMemory().ClearTags();
}

void TFMain::actTagsFilterExecute() { ShowMarked(IsTagged); }
void TFMain::actTagsSelectTaggedExecute() { SelectMarked(IsTagged); }

void TFMain::actTagsShowBoxExecute()
{
    if (FCore)
        FCore->Grid().SetShowMarkBoxes(actTagsShowBox->isChecked());
}

// ---------------------------------------------------------------- selection

void TFMain::actSelectAllExecute()
{
    if (FCore)
        FCore->Selection().SelectAll();
}

void TFMain::actSelectNoneExecute()
{
    if (FCore)
        FCore->Selection().SelectNone();
}

void TFMain::actSelectInvertExecute()
{
    if (FCore)
        FCore->Selection().SelectInverse();
}

// ---------------------------------------------------------------- ratings and colour labels

bool TFMain::ApplyRatingOrColor(uint8_t Kind, int Value)
{
    if (!FCore)
        return false;
    if (Value < 0 || Value > 5) {
        ShowError(TError{QStringLiteral("A rating or colour label runs from 0 to 5, not %1.").arg(Value),
                         {},
                         QStringLiteral("Error")});
        return false;
    }
    return Report(FCore->CatalogueEdits().SetRatingOrColor(Kind, uint8_t(Value)), QStringLiteral("Error"));
}

void TFMain::actRating0Execute(QAction* Sender) { ApplyRatingOrColor(0, Sender->data().toInt()); }
void TFMain::actColor0Execute(QAction* Sender) { ApplyRatingOrColor(1, Sender->data().toInt()); }

void TFMain::actClearRatingColorExecute()
{
    // The colour label first, then the rating; a failure stops there.
    if (ApplyRatingOrColor(1, 0))
        ApplyRatingOrColor(0, 0);
}
