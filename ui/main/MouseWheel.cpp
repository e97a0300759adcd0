#include "MouseWheel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

namespace {

// Offers the wheel to W alone (not to its parents); true when W took it.
bool OfferWheel(QWidget* W, const QWheelEvent& Source)
{
    const QPointF Global = Source.globalPosition();
    // No scroll phase, so Qt does not lock later wheel events onto W.
    QWheelEvent Copy(W->mapFromGlobal(Global), Global, Source.pixelDelta(), Source.angleDelta(), Source.buttons(),
                     Source.modifiers(), Qt::NoScrollPhase, Source.inverted(), Source.source());
    const bool NoPropagation = W->testAttribute(Qt::WA_NoMousePropagation);
    W->setAttribute(Qt::WA_NoMousePropagation, true);
    const bool Handled = QCoreApplication::sendEvent(W, &Copy);
    W->setAttribute(Qt::WA_NoMousePropagation, NoPropagation);
    return Handled && Copy.isAccepted();
}

} // namespace

QWidget* RouteMouseWheel(QWidget* Form, const QWheelEvent& Source)
{
    if (!Form)
        return nullptr;
    QWidget* Under = Form->childAt(Form->mapFromGlobal(Source.globalPosition().toPoint()));
    for (QWidget* W = Under; W; W = W->parentWidget()) {
        if (W == Form || W->hasFocus() || W->isWindow())
            break;
        if (!W->isEnabled())
            continue;
        if (OfferWheel(W, Source))
            return W;
    }
    // Nobody under the pointer took it: the focused control gets it, as usual.
    QWidget* Focused = Form->focusWidget();
    if (Focused && Focused->isEnabled()) {
        // A scroll area takes the wheel through its viewport; a control inside the focused one
        // hands it up to it.
        QWidget* Target = Focused;
        if (auto* Area = qobject_cast<QAbstractScrollArea*>(Focused))
            Target = Area->viewport();
        if (Under && Focused->isAncestorOf(Under) && Under->isEnabled())
            Target = Under;
        QWheelEvent Copy(Target->mapFromGlobal(Source.globalPosition()), Source.globalPosition(), Source.pixelDelta(),
                         Source.angleDelta(), Source.buttons(), Source.modifiers(), Qt::NoScrollPhase,
                         Source.inverted(), Source.source());
        if (QCoreApplication::sendEvent(Target, &Copy) && Copy.isAccepted())
            return Focused;
    }
    return nullptr;
}

TMouseWheelRouter::TMouseWheelRouter(QWidget* Form) : QObject(Form), form_(Form)
{
    if (qApp)
        qApp->installEventFilter(this);
}

TMouseWheelRouter::~TMouseWheelRouter()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TMouseWheelRouter::eventFilter(QObject* Watched, QEvent* Event)
{
    // Only the user's own wheel turns; the copies sent while routing are not spontaneous.
    if (Event->type() != QEvent::Wheel || !Event->spontaneous() || !Watched->isWidgetType())
        return false;
    auto* Target = static_cast<QWidget*>(Watched);
    if (Target->window() != form_)
        return false;
    RouteMouseWheel(form_, *static_cast<QWheelEvent*>(Event));
    Event->accept();
    return true;
}
