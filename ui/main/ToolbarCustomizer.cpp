/*
 * Lets the user choose which toolbar buttons show, keyed by action object names, and stores that
 * choice as two comma-separated lists. The constructor fixes the slot list once: the bar's
 * customisable buttons in bar order, then the offered actions. Later calls look slots up by key
 * and never add or drop one. Showing a plain button puts its action back on the bar in front of
 * the next slot that is still there, so slot order survives hide and show. A widget button stays
 * on the bar, and only its toolbar action's visibility changes. Save records only departures from
 * the starting state, and Restore reapplies them.
 */
#include "ToolbarCustomizer.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// Buttons that come and go by themselves, and the program's attach points.
bool Customisable(const QString& Key)
{
    return !Key.isEmpty() && !Key.startsWith(QLatin1String("scr")) && Key != QLatin1String("tbGroups") &&
           !Key.startsWith(QLatin1String("tbDebug"));
}

QString PlainCaption(QString Text)
{
    // Example: "Save && &Close" becomes "Save & Close". The QChar(1) marker keeps escaped
    // ampersands safe while single ones are removed.
    Text.replace(QLatin1String("&&"), QString(QChar(1)));
    Text.remove(QLatin1Char('&'));
    Text.replace(QChar(1), QLatin1Char('&'));
    return Text.trimmed();
}

} // namespace

TToolbarCustomizer::TToolbarCustomizer(QToolBar* Bar, QAction* End, std::vector<QAction*> Offered)
    : bar_(Bar), end_(End)
{
    for (QAction* A : Bar->actions()) {
        if (A == End)
            break;
        if (A->isSeparator())
            continue;
        TSlot Slot;
        Slot.Action = A;
        QAction* Named = A;
        // Slot.Action stays the widget action, because that is what the bar holds. Only the key
        // and caption come from the button's default action.
        if (qobject_cast<QWidgetAction*>(A)) {
            // A widget: a menu or drop-down button stands for its default action.
            const auto* Button = qobject_cast<QToolButton*>(Bar->widgetForAction(A));
            if (!Button || !Button->defaultAction())
                continue;
            Named = Button->defaultAction();
            Slot.Widget = true;
        }
        Slot.Key = Named->objectName();
        Slot.Caption = PlainCaption(Named->text());
        // A repeated key keeps its first slot, so each key maps to one slot.
        if (!Customisable(Slot.Key) || Slot.Caption.isEmpty() || Find(Slot.Key) >= 0)
            continue;
        slots_.push_back(Slot);
    }
    for (QAction* A : Offered) {
        if (!A || !A->isVisible() || !Customisable(A->objectName()) || Find(A->objectName()) >= 0 ||
            PlainCaption(A->text()).isEmpty())
            continue;
        TSlot Slot;
        Slot.Key = A->objectName();
        Slot.Caption = PlainCaption(A->text());
        Slot.Action = A;
        Slot.Offered = true;
        slots_.push_back(Slot);
    }
}

int TToolbarCustomizer::Find(const QString& Key) const
{
    for (size_t I = 0; I < slots_.size(); ++I)
        if (slots_[I].Key == Key)
            return int(I);
    return -1;
}

bool TToolbarCustomizer::IsShown(const TSlot& Slot) const
{
    return bar_->actions().contains(Slot.Action) && Slot.Action->isVisible();
}

std::vector<TToolbarCustomizer::TEntry> TToolbarCustomizer::Entries() const
{
    std::vector<TEntry> Out;
    Out.reserve(slots_.size());
    for (const TSlot& S : slots_)
        Out.push_back({S.Key, S.Caption, IsShown(S), S.Offered});
    return Out;
}

QAction* TToolbarCustomizer::InsertBefore(size_t Index) const
{
    const QList<QAction*> OnBar = bar_->actions();
    // Searching the later slots, rather than the bar's order, puts a re-shown button back where it
    // was. When no later slot is on the bar, it goes before end_, or at the end when end_ is null.
    for (size_t I = Index + 1; I < slots_.size(); ++I)
        if (OnBar.contains(slots_[I].Action))
            return slots_[I].Action;
    return end_;
}

bool TToolbarCustomizer::SetShown(const QString& Key, bool Shown)
{
    const int Index = Find(Key);
    if (Index < 0)
        return false;
    const TSlot& S = slots_[size_t(Index)];
    if (S.Widget) {
        S.Action->setVisible(Shown);
        return true;
    }
    const bool OnBar = bar_->actions().contains(S.Action);
    if (!Shown) {
        if (OnBar)
            bar_->removeAction(S.Action);
        return true;
    }
    if (!OnBar)
        bar_->insertAction(InsertBefore(size_t(Index)), S.Action);
    // A button hidden from the start (not an offered action: its menus show it as it is).
    if (!S.Offered)
        S.Action->setVisible(true);
    return true;
}

Qt::ToolButtonStyle TToolbarCustomizer::ButtonStyle() const { return bar_->toolButtonStyle(); }

void TToolbarCustomizer::SetButtonStyle(Qt::ToolButtonStyle Style)
{
    switch (Style) {
    case Qt::ToolButtonIconOnly:
    case Qt::ToolButtonTextOnly:
    case Qt::ToolButtonTextBesideIcon:
    case Qt::ToolButtonTextUnderIcon:
        bar_->setToolButtonStyle(Style);
        break;
    // Any other value, such as a stray number read back from the file, leaves the style unchanged.
    default:
        break;
    }
}

void TToolbarCustomizer::Save(QString& Hidden, QString& Added, int& Style) const
{
    QStringList H, A;
    for (const TSlot& S : slots_) {
        const bool Shown = IsShown(S);
        // Offered actions are listed only when shown, and own buttons only when hidden, so an
        // untouched bar saves two empty lists.
        if (S.Offered && Shown)
            A << S.Key;
        else if (!S.Offered && !Shown)
            H << S.Key;
    }
    Hidden = H.join(QLatin1Char(','));
    Added = A.join(QLatin1Char(','));
    Style = int(ButtonStyle());
}

void TToolbarCustomizer::Restore(const QString& Hidden, const QString& Added, int Style)
{
    const QStringList H = Hidden.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList A = Added.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const TSlot& S : slots_)
        SetShown(S.Key, S.Offered ? A.contains(S.Key) : !H.contains(S.Key));
    SetButtonStyle(Qt::ToolButtonStyle(Style));
}
