// TFMain: "Customize toolbar": the main toolbar's buttons shown, hidden or added and their style,
// kept in "Window.ini" (section "ToolbarMain").
#include "Form.Main.h"

#include "Form.CustomizeToolbar.h"
#include "ToolbarCustomizer.h"

#include <QAction>
#include <QLineEdit>
#include <QToolBar>

namespace {

const QString ToolbarSection = QStringLiteral("ToolbarMain");

} // namespace

void TFMain::ConnectToolbarCustomizer()
{
    // The customisable part ends where the name filter's spacer starts.
    const QList<QAction*> OnBar = FToolbarMain->actions();
    QAction* End = nullptr;
    for (qsizetype I = 0; I < OnBar.size(); ++I)
        if (FToolbarMain->widgetForAction(OnBar[I]) == FFilter)
            End = OnBar[qMax<qsizetype>(0, I - 1)];
    // The offered actions: the window's action list, in its order.
    std::vector<QAction*> Offered;
    for (QAction* A : findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        if (A->property("HelpContext").isValid())
            Offered.push_back(A);
    FToolbarCustomizer = std::make_unique<TToolbarCustomizer>(FToolbarMain, End, Offered);

    actCustomizeToolbar->setEnabled(true);
    connect(actCustomizeToolbar, &QAction::triggered, this,
            [this] { Guard([this] { actCustomizeToolbarExecute(); }); });
}

void TFMain::actCustomizeToolbarExecute()
{
    TFCustomizeToolbar Dialog(*FToolbarCustomizer, this);
    if (RunModal(Dialog) == QDialog::Accepted)
        StoreToolbarLayout();
}

void TFMain::StoreToolbarLayout()
{
    QString Hidden, Added;
    int Style = 0;
    FToolbarCustomizer->Save(Hidden, Added, Style);
    FWindowIni.WriteString(ToolbarSection, QStringLiteral("Hidden"), Hidden);
    FWindowIni.WriteString(ToolbarSection, QStringLiteral("Added"), Added);
    FWindowIni.WriteInteger(ToolbarSection, QStringLiteral("ButtonStyle"), Style);
}

void TFMain::RestoreToolbarLayout()
{
    if (!FToolbarCustomizer || !FWindowIni.HasKey(ToolbarSection, QStringLiteral("ButtonStyle")))
        return;
    FToolbarCustomizer->Restore(
        FWindowIni.ReadString(ToolbarSection, QStringLiteral("Hidden")),
        FWindowIni.ReadString(ToolbarSection, QStringLiteral("Added")),
        FWindowIni.ReadInteger(ToolbarSection, QStringLiteral("ButtonStyle"), int(FToolbarMain->toolButtonStyle())));
}
