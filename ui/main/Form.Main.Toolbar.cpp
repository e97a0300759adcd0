// TFMain: "Customize toolbar": the main toolbar's buttons shown, hidden or added and their style,
// kept in "Window.ini" (section "ToolbarMain").
#include "Form.Main.h"

#include "Form.CustomizeToolbar.h"
#include "ToolbarCustomizer.h"
#include "vdVireldo.h"

#include <QAction>
#include <QCursor>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QTreeView>
#include <QWidget>

namespace {

const QString ToolbarSection = QStringLiteral("ToolbarMain");

} // namespace

void TFMain::tbGoClick()
{
    // A placeholder such as "<Database>" or an empty box takes the folder tree's folder.
    if (location_->text().isEmpty() || location_->text().startsWith(QLatin1Char('<')))
        location_->setText(folderModel_->filePath(folderTree_->currentIndex()));
    BrowseTo(location_->text(), false);
}

void TFMain::ConnectToolbarActions()
{
    tbGo->setEnabled(true);
    connect(tbGo, &QAction::triggered, this, [this] { Guard([this] { tbGoClick(); }); });
    // "Bookmark" keeps the folder shown, as "Add current folder" of the bookmarks menu does.
    actBookmarkItem->setEnabled(true);
    actBookmarkItem->setStatusTip(QStringLiteral("Bookmark the current folder"));
    connect(actBookmarkItem, &QAction::triggered, this, [this] { Guard([this] { tbAddBookmarkClick(); }); });
    // "Convert" offers the formats of the "Convert format" menu under its button (it follows
    // the selection).
    actFileConvert->setStatusTip(QStringLiteral("Convert the selected images to another format"));
    connect(actFileConvert, &QAction::triggered, this, [this] {
        Guard([this] {
            QMenu* Convert = Menu(QStringLiteral("Convert1"));
            if (!Convert || !FCore || FCore->Selection().Items().empty())
                return;
            QPoint At = QCursor::pos();
            if (QWidget* Button = toolbarMain_->widgetForAction(actFileConvert); Button && Button->isVisible())
                At = Button->mapToGlobal(QPoint(0, Button->height()));
            Convert->popup(At);
        });
    });
}

void TFMain::ConnectToolbarCustomizer()
{
    ConnectToolbarActions();

    // The customisable part ends where the name filter's spacer starts.
    const QList<QAction*> OnBar = toolbarMain_->actions();
    QAction* End = nullptr;
    for (qsizetype I = 0; I < OnBar.size(); ++I)
        if (toolbarMain_->widgetForAction(OnBar[I]) == filter_)
            End = OnBar[qMax<qsizetype>(0, I - 1)];
    // The offered actions: the window's action list, in its order.
    std::vector<QAction*> Offered;
    for (QAction* A : findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        if (A->property("HelpContext").isValid())
            Offered.push_back(A);
    toolbarCustomizer_ = std::make_unique<TToolbarCustomizer>(toolbarMain_, End, Offered);

    actCustomizeToolbar->setEnabled(true);
    connect(actCustomizeToolbar, &QAction::triggered, this,
            [this] { Guard([this] { actCustomizeToolbarExecute(); }); });
}

void TFMain::actCustomizeToolbarExecute()
{
    TFCustomizeToolbar Dialog(*toolbarCustomizer_, this);
    if (RunModal(Dialog) == QDialog::Accepted)
        StoreToolbarLayout();
}

void TFMain::StoreToolbarLayout()
{
    QString Hidden, Added;
    int Style = 0;
    toolbarCustomizer_->Save(Hidden, Added, Style);
    windowIni_.WriteString(ToolbarSection, QStringLiteral("Hidden"), Hidden);
    windowIni_.WriteString(ToolbarSection, QStringLiteral("Added"), Added);
    windowIni_.WriteInteger(ToolbarSection, QStringLiteral("ButtonStyle"), Style);
}

void TFMain::RestoreToolbarLayout()
{
    if (!toolbarCustomizer_ || !windowIni_.HasKey(ToolbarSection, QStringLiteral("ButtonStyle")))
        return;
    toolbarCustomizer_->Restore(
        windowIni_.ReadString(ToolbarSection, QStringLiteral("Hidden")),
        windowIni_.ReadString(ToolbarSection, QStringLiteral("Added")),
        windowIni_.ReadInteger(ToolbarSection, QStringLiteral("ButtonStyle"), int(toolbarMain_->toolButtonStyle())));
}
