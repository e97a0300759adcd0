/*
 * Fills the scripts menu from the host's script scan and also hangs each script on the placeholder
 * menus and actions whose captions name a category in its Attach list. The constructor collects
 * those placeholders once; Rebuild deletes every item it made before (tracked in built_), rescans,
 * and lays the scripts out as nested folder submenus or, when the flat action is checked, as one
 * list with folder headers. Each script item carries its index in the host's Scripts as data,
 * which RunItem uses to start it; folder entries carry -2.
 */
#include "ScriptsMenu.h"

#include <QAction>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QToolBar>
#include <QWidgetAction>

#include <functional>
#include <map>

#include "Form.ScriptHandler.h"
#include "IconList.h"
#include "vdScriptHost.h"

namespace {

constexpr int ScriptImage = 87;
constexpr int FolderImage = 17;
constexpr int RefreshImage = 4;
constexpr int CaseConversionImage = 93;

QIcon FolderIcon() { return ListIcon(FolderImage); }

// A flat-view folder header: the folder's name in the menu's muted text colour followed by a
// separator line; it never shows the highlight of a pointed item, and a click opens the folder.
class THeaderWidget : public QWidget {
public:
    THeaderWidget(const QString& Caption, const QString& Folder, std::function<void()> Click) : click_(std::move(Click))
    {
        setToolTip(Folder);
        auto* Row = new QHBoxLayout(this);
        Row->setContentsMargins(6, 2, 6, 2);
        auto* Label = new QLabel(Caption, this);
        QPalette P = Label->palette();
        // The disabled text colour gives the muted look while the label itself stays enabled.
        P.setColor(QPalette::WindowText, P.color(QPalette::Disabled, QPalette::WindowText));
        Label->setPalette(P);
        auto* Line = new QFrame(this);
        Line->setFrameShape(QFrame::HLine);
        Line->setFrameShadow(QFrame::Sunken);
        Row->addWidget(Label);
        Row->addWidget(Line, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override
    {
        // Only a left-button release opens the folder; other buttons do nothing.
        if (Event->button() == Qt::LeftButton && click_)
            click_();
    }

private:
    std::function<void()> click_;
};

} // namespace

TScriptsMenu::TScriptsMenu(TFScript& Script, QMenu& Menu, QAction* Flat, QAction* Refresh, QObject& PlaceholderOwner)
    : QObject(&Menu), FScript(Script), menu_(Menu), flat_(Flat), refresh_(Refresh)
{
    // The placeholders: hidden items whose caption names attach points in angle brackets.
    for (QObject* O : PlaceholderOwner.findChildren<QObject*>()) {
        // A submenu placeholder is matched by its title, a plain action by its text; an action
        // owning a submenu is skipped so that submenu is not registered a second time through its
        // menu action.
        if (auto* M = qobject_cast<QMenu*>(O); M && M->title().startsWith(QLatin1Char('<')))
            Register(M->title(), M);
        else if (auto* A = qobject_cast<QAction*>(O); A && !A->menu() && A->text().startsWith(QLatin1Char('<')))
            Register(A->text(), A);
    }
    if (flat_)
        connect(flat_, &QAction::triggered, this, [this] { Rebuild(); });
    if (refresh_) {
        refresh_->setEnabled(true);
        refresh_->setIcon(ListIcon(RefreshImage));
        connect(refresh_, &QAction::triggered, this, [this] { Rebuild(); });
    }
    // The host's earlier running handler is kept and called first, so this menu adds to it rather
    // than replacing it.
    auto Previous = FScript.Host().OnRunningChanged;
    FScript.Host().OnRunningChanged = [this, Previous](bool Running) {
        if (Previous)
            Previous(Running);
        RunningChanged(Running);
    };
}

void TScriptsMenu::RunningChanged(bool Running)
{
    // The records the items point at must not be rebuilt under a running script.
    if (flat_)
        flat_->setEnabled(!Running);
    if (refresh_)
        refresh_->setEnabled(!Running);
}

void TScriptsMenu::Register(const QString& Caption, QObject* Placeholder)
{
    QString Names = Caption.mid(1, Caption.size() - 2);
    Names.remove(QLatin1Char(' '));
    Names.replace(QStringLiteral("><"), QStringLiteral("|"));
    for (const QString& Name : Names.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        auto It = std::find_if(categories_.begin(), categories_.end(), [&](const TScriptCategory& C) {
            return C.Name.compare(Name, Qt::CaseInsensitive) == 0;
        });
        if (It == categories_.end()) {
            categories_.push_back({Name, {}, {}});
            It = categories_.end() - 1;
        }
        It->Placeholders.push_back(Placeholder);
    }
}

QString TScriptsMenu::MakeComponentName(const QString& Caption)
{
    // Keeps only ASCII letters, digits and underscores; an empty result becomes "_" and a leading
    // digit gets "_" in front, so "3D view!" gives "_3Dview", to which an underscore and a random
    // number from 0 to 9998 are added.
    QString Out;
    for (QChar C : Caption)
        if ((C >= QLatin1Char('A') && C <= QLatin1Char('Z')) || (C >= QLatin1Char('a') && C <= QLatin1Char('z')) ||
            (C >= QLatin1Char('0') && C <= QLatin1Char('9')) || C == QLatin1Char('_'))
            Out += C;
    if (Out.isEmpty())
        Out = QStringLiteral("_");
    else if (Out[0].isDigit())
        Out.prepend(QLatin1Char('_'));
    // Keeps two scripts of the same title in one menu apart.
    return Out + QLatin1Char('_') + QString::number(QRandomGenerator::global()->bounded(9999));
}

// The script's own image number when it is zero or more, else ScriptImage.
int TScriptsMenu::ScriptImageOf(const TScript& Script) { return Script.Icon >= 0 ? Script.Icon : ScriptImage; }

QString TScriptsMenu::ScriptHint(const TScript& Script)
{
    // With an author the description comes first even when empty, then a "\n\r" break and the
    // author; with neither, the file's name is the hint.
    if (!Script.Author.isEmpty())
        return Script.Description + QStringLiteral("\n\r") + QStringLiteral("Author: ") + Script.Author;
    if (!Script.Description.isEmpty())
        return Script.Description;
    return QFileInfo(Script.FileName).fileName();
}

QAction* TScriptsMenu::NewScriptItem(TScript& Script, QObject* Parent)
{
    // Tag is the script's index in the host's Scripts, or -1 when it is not listed; RunItem starts
    // nothing for -1.
    int Tag = -1;
    auto& Scripts = FScript.Host().Scripts;
    for (size_t I = 0; I < Scripts.size(); ++I)
        if (Scripts[I].get() == &Script)
            Tag = int(I);
    auto* A = new QAction(Script.Title, Parent);
    A->setObjectName(QStringLiteral("tbs_") + MakeComponentName(Script.Title) + QLatin1Char('_') +
                     Parent->objectName());
    A->setData(Tag);
    // The header's image number, else the script image.
    A->setIcon(ListIcon(ScriptImageOf(Script)));
    QString Hint = ScriptHint(Script);
    // The "\n\r" break from ScriptHint becomes a plain line break in the tips.
    Hint.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    A->setToolTip(Hint);
    A->setStatusTip(Hint);
    connect(A, &QAction::triggered, this, [this, Tag] { RunItem(Tag); });
    built_.push_back(A);
    return A;
}

void TScriptsMenu::Attach(TScript& Script, int Tag)
{
    (void)Tag;
    for (const QString& Name : Script.Attach) {
        auto It = std::find_if(categories_.begin(), categories_.end(), [&](const TScriptCategory& C) {
            return C.Name.compare(Name, Qt::CaseInsensitive) == 0;
        });
        if (It == categories_.end())
            continue;
        for (QObject* P : It->Placeholders) {
            if (auto* Sub = qobject_cast<QMenu*>(P)) {
                // A hidden submenu shows with its hint as caption ("Case Conversion").
                QAction* MA = Sub->menuAction();
                // Only the first script to reach a hidden submenu shows it and moves its tooltip
                // into the title; later scripts just add their items.
                if (!MA->isVisible()) {
                    MA->setVisible(true);
                    if (Sub->icon().isNull())
                        Sub->setIcon(ListIcon(CaseConversionImage));
                    if (!MA->toolTip().isEmpty() && MA->toolTip() != Sub->title()) {
                        Sub->setTitle(MA->toolTip());
                        MA->setToolTip(QString());
                    }
                }
                QAction* Item = NewScriptItem(Script, Sub);
                Sub->addAction(Item);
                It->Items.push_back(Item);
            } else if (auto* PA = qobject_cast<QAction*>(P)) {
                QAction* Item = nullptr;
                // An action placeholder has no menu of its own: the item goes just before it in
                // every menu and toolbar that shows it, as one shared action whose parent is the
                // first such widget.
                for (QObject* W : PA->associatedObjects()) {
                    auto* Widget = qobject_cast<QWidget*>(W);
                    if (!Widget || !(qobject_cast<QMenu*>(W) || qobject_cast<QToolBar*>(W)))
                        continue;
                    if (!Item)
                        Item = NewScriptItem(Script, Widget);
                    Widget->insertAction(PA, Item);
                }
                if (Item)
                    It->Items.push_back(Item);
            }
        }
    }
}

void TScriptsMenu::Rebuild()
{
    if (FScript.Running())
        return;
    // Entries are null for objects already deleted along with a deleted parent, so each object is
    // deleted at most once.
    for (QPointer<QObject>& O : built_)
        delete O.data();
    built_.clear();
    for (TScriptCategory& C : categories_)
        C.Items.clear();
    const bool Flat = flat_ && flat_->isChecked();

    const std::vector<TScriptHost::TScriptEntry> Entries = FScript.Host().ScanScripts();
    // New items go before the tbScriptsSeparator action when the menu has one, else before its
    // first action; on an empty menu Fixed is null and insertAction appends.
    QAction* Fixed = menu_.actions().isEmpty() ? nullptr : menu_.actions().first();
    for (QAction* A : menu_.actions())
        if (A->objectName() == QLatin1String("tbScriptsSeparator")) {
            Fixed = A;
            break;
        }
    auto Tag = [this](const TScript* S) {
        auto& Scripts = FScript.Host().Scripts;
        for (size_t I = 0; I < Scripts.size(); ++I)
            if (Scripts[I].get() == S)
                return int(I);
        return -1;
    };
    if (Flat) {
        // One header per folder that holds scripts directly, followed by them; depth first.
        std::map<QString, std::vector<const TScriptHost::TScriptEntry*>> ByFolder;
        // The empty key stands for the top folder: it heads Order, so depth-0 scripts come first
        // with no header, and the other folders follow in scan order.
        QStringList Order{QString()};
        for (const auto& E : Entries) {
            if (E.IsFolder) {
                Order.append(E.Path);
                continue;
            }
            // A group below the top is listed only when its folder path equals the Path of some
            // folder entry in Order.
            ByFolder[E.Depth == 0 ? QString() : QFileInfo(E.Path).absolutePath()].push_back(&E);
        }
        for (const QString& Folder : Order) {
            const auto It = ByFolder.find(Folder);
            if (It == ByFolder.end())
                continue;
            if (!Folder.isEmpty()) {
                auto* H = new QWidgetAction(&menu_);
                H->setText(QFileInfo(Folder).fileName());
                H->setData(-2);
                H->setIcon(FolderIcon());
                H->setToolTip(Folder);
                auto Open = [this, Folder] {
                    if (OpenFolder)
                        OpenFolder(Folder);
                };
                H->setDefaultWidget(new THeaderWidget(H->text(), Folder, Open));
                connect(H, &QAction::triggered, this, Open);
                menu_.insertAction(Fixed, H);
                built_.push_back(H);
            }
            for (const auto* E : It->second) {
                QAction* A = NewScriptItem(*E->Script, &menu_);
                menu_.insertAction(Fixed, A);
                Attach(*E->Script, Tag(E->Script));
            }
        }
    } else {
        // Submenus per folder; folders without a script anywhere below are dropped afterwards.
        std::vector<QMenu*> Parents{&menu_};
        std::vector<QMenu*> Folders;
        std::vector<QAction*> TopScripts, TopFolders;
        for (const auto& E : Entries) {
            // Parents[d] is the menu for depth d: depths 0 (folder A), 1 (script), 0 (script) put
            // the first script inside A, then trim the stack so the second lands in the top menu.
            Parents.resize(size_t(E.Depth) + 1);
            QMenu* Parent = Parents.back();
            if (E.IsFolder) {
                auto* Sub = new QMenu(QFileInfo(E.Path).fileName(), Parent);
                Sub->setObjectName(QStringLiteral("tbsFolder_") + MakeComponentName(Sub->title()));
                Sub->setIcon(FolderIcon());
                Sub->menuAction()->setData(-2);
                // Top-level folders are held back and inserted after the top-level scripts.
                if (Parent == &menu_)
                    TopFolders.push_back(Sub->menuAction());
                else
                    Parent->addMenu(Sub);
                built_.push_back(Sub);
                Folders.push_back(Sub);
                Parents.push_back(Sub);
            } else {
                QAction* A = NewScriptItem(*E.Script, Parent);
                if (Parent == &menu_)
                    TopScripts.push_back(A);
                else
                    Parent->addAction(A);
                Attach(*E.Script, Tag(E.Script));
            }
        }
        // Scripts first, then the folders, then the fixed items.
        for (QAction* A : TopScripts)
            menu_.insertAction(Fixed, A);
        for (QAction* A : TopFolders)
            menu_.insertAction(Fixed, A);
        // Innermost first, so a folder whose only content was empty folders goes too.
        std::function<bool(QMenu*)> HasScripts = [&](QMenu* M) {
            for (QAction* A : M->actions())
                if (A->data().toInt() >= 0 || (A->menu() && HasScripts(A->menu())))
                    return true;
            return false;
        };
        for (auto It = Folders.rbegin(); It != Folders.rend(); ++It)
            if (!HasScripts(*It))
                delete *It;
    }
}

void TScriptsMenu::RunItem(int Tag)
{
    auto& Scripts = FScript.Host().Scripts;
    // A stale or -1 tag starts nothing.
    if (Tag < 0 || size_t(Tag) >= Scripts.size())
        return;
    // The script window is shown over its owner only when RunScript reports a start and the window
    // is hidden.
    if (FScript.RunScript(Scripts[size_t(Tag)].get()) && !FScript.isVisible())
        FScript.ShowOverOwner();
}
