/*
 * Builds a destination-folder dialog whose directories-only QFileSystemModel tree and editable
 * path box follow each other, with a favourites combo filled from the bookmarks. Typing an
 * existing absolute folder, picking a favourite or calling Init's GoTo hands the path to a
 * TFolderTreeFollower, which selects the folder in the tree as its levels load; a key or a click
 * in the tree stops it. FFollowing is set while the code itself changes the box or the tree, so
 * neither signal handler answers the other's echo. Path() gives the trimmed box text as the
 * result.
 */
#include "Form.FileMoveCopy.h"

#include "DialogPlacement.h"
#include "FolderIconProvider.h"
#include "FolderTreeFollower.h"
#include "vdBookmarks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

QString WithoutSlash(QString Path)
{
    // Strips every trailing slash but keeps the root: "/a//" gives "/a", and "/" stays "/".
    while (Path.size() > 1 && Path.endsWith(QLatin1Char('/')))
        Path.chop(1);
    return Path;
}

} // namespace

TFMoveCopy::TFMoveCopy(TBookmarks& Bookmarks, QWidget* Parent) : QDialog(Parent), FBookmarks(Bookmarks)
{
    setObjectName(QStringLiteral("FMoveCopy"));
    setWindowTitle(QStringLiteral("Move To"));
    setWindowFlag(Qt::Tool);
    resize(420, 480);
    KeepOverParent(*this);

    FModel = new QFileSystemModel(this);
    // Qt's own provider reads files to tell their kinds: /proc/kmsg would hold the window for good.
    FModel->setIconProvider(&TFolderIconProvider::Shared());
    // Only folders, hidden ones included, without . and .., so the tree and the completer offer
    // nothing but folders to pick.
    FModel->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    FModel->setRootPath(QStringLiteral("/"));
    Tree = new QTreeView(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setModel(FModel);
    for (int C = 1; C < FModel->columnCount(); ++C)
        Tree->hideColumn(C);
    Tree->setHeaderHidden(true);
    Tree->setUniformRowHeights(true);
    TFolderTreeFollower::ScrollSideways(*Tree);
    // The tree follows the folder shown while its levels are listed, until the user takes it.
    FFollower = std::make_unique<TFolderTreeFollower>(Tree, FModel, 5000);
    connect(FModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& F) { FFollower->Loaded(F); });
    connect(FModel, &QFileSystemModel::rowsInserted, this,
            [this](const QModelIndex& Parent) { FFollower->RowsInserted(Parent); });
    connect(FModel, &QFileSystemModel::layoutChanged, this, [this] { FFollower->Sorted(); });
    // Keys reach the tree itself but mouse presses reach its viewport, so both are filtered.
    Tree->installEventFilter(this);
    Tree->viewport()->installEventFilter(this);

    FolderCombo = new QComboBox(this);
    FolderCombo->setObjectName(QStringLiteral("FolderCombo"));
    FolderCombo->setEditable(true);
    FolderCombo->setInsertPolicy(QComboBox::NoInsert);
    auto* Completer = new QCompleter(FModel, this);
    FolderCombo->setCompleter(Completer);

    cmbFavourites = new QComboBox(this);
    cmbFavourites->setObjectName(QStringLiteral("cmbFavourites"));
    bFavsAdd = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QString(), this);
    bFavsAdd->setObjectName(QStringLiteral("bFavsAdd"));
    bFavsAdd->setToolTip(QStringLiteral("Add to favourites"));
    cbUpdateDB = new QCheckBox(QStringLiteral("Update database"), this);
    cbUpdateDB->setObjectName(QStringLiteral("cbUpdateDB"));
    cbUpdateDB->setChecked(true);
    bAccept = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Move"), this);
    bAccept->setObjectName(QStringLiteral("bAccept"));
    bAccept->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* Favs = new QHBoxLayout;
    Favs->addWidget(new QLabel(QStringLiteral("Favourites"), this));
    Favs->addWidget(cmbFavourites, 1);
    Favs->addWidget(bFavsAdd);
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(cbUpdateDB);
    Buttons->addStretch(1);
    Buttons->addWidget(bAccept);
    Buttons->addWidget(bCancel);
    auto* Main = new QVBoxLayout(this);
    Main->addWidget(Tree, 1);
    Main->addWidget(FolderCombo);
    Main->addLayout(Favs);
    Main->addLayout(Buttons);

    connect(bAccept, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bFavsAdd, &QPushButton::clicked, this, [this] { bFavsAddClick(); });
    connect(cmbFavourites, &QComboBox::activated, this, [this] { cmbFavouritesChange(); });
    // The tree and the path box follow each other.
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& I) {
        // The tree going to the path shown leaves the path as it was typed.
        if (FFollowing || !I.isValid() || !FFollower->Pending().isEmpty())
            return;
        // Guarded so that the box's editTextChanged handler does not send the follower back to the
        // folder just selected.
        FFollowing = true;
        FolderCombo->setEditText(FModel->filePath(I));
        FFollowing = false;
    });
    connect(FolderCombo, &QComboBox::editTextChanged, this, [this](const QString& Text) {
        // Only an absolute path of an existing folder is followed; partial typing such as "/ho"
        // leaves the tree where it is.
        if (FFollowing || !QDir::isAbsolutePath(Text) || !QFileInfo(Text).isDir())
            return;
        FFollower->Show(Text);
    });
}

TFMoveCopy::~TFMoveCopy() = default;

bool TFMoveCopy::eventFilter(QObject* Watched, QEvent* Event)
{
    // A click or a key in the tree: the user takes it over from the follower.
    if ((Watched == Tree && Event->type() == QEvent::KeyPress) ||
        (Watched == Tree->viewport() && Event->type() == QEvent::MouseButtonPress))
        FFollower->Stop();
    // The event is never swallowed; the tree still handles the key or the click.
    return QDialog::eventFilter(Watched, Event);
}

void TFMoveCopy::Init(const QString& Path, bool IsMove)
{
    const QString Verb = IsMove ? QStringLiteral("Move") : QStringLiteral("Copy");
    setWindowTitle(Verb + QStringLiteral(" To"));
    bAccept->setText(Verb);
    GoTo(Path);
    FillFavourites();
    // Cleared first so that no favourite shows unless one matches; setCurrentIndex does not emit
    // activated, so the path box keeps Path.
    cmbFavourites->setCurrentIndex(-1);
    const QString Wanted = WithoutSlash(Path);
    // Compared without trailing slashes and ignoring case, so "/Photos/" matches the favourite
    // "/photos".
    for (int I = 0; I < cmbFavourites->count(); ++I)
        if (WithoutSlash(cmbFavourites->itemText(I)).compare(Wanted, Qt::CaseInsensitive) == 0) {
            cmbFavourites->setCurrentIndex(I);
            break;
        }
}

void TFMoveCopy::FillFavourites()
{
    cmbFavourites->clear();
    const QIcon Icon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const QString& P : FBookmarks.GetNames(true))
        cmbFavourites->addItem(Icon, P);
}

void TFMoveCopy::bFavsAddClick()
{
    // An empty or all-blank box adds nothing, since Path() trims it.
    const QString P = Path();
    if (P.isEmpty())
        return;
    FBookmarks.AddPath(P);
    FillFavourites();
    // findText matches exactly; when no entry equals P it gives -1 and no favourite is shown.
    cmbFavourites->setCurrentIndex(cmbFavourites->findText(P));
}

void TFMoveCopy::cmbFavouritesChange()
{
    const QString P = cmbFavourites->currentText();
    // activated fires only on the user's pick; an empty text is ignored.
    if (!P.isEmpty())
        GoTo(P);
}

void TFMoveCopy::GoTo(const QString& Path)
{
    // The guard stops the box's handler from calling Show, so the call below makes it once, and
    // only for an existing absolute folder.
    FFollowing = true;
    FolderCombo->setEditText(Path);
    FFollowing = false;
    if (QDir::isAbsolutePath(Path) && QFileInfo(Path).isDir())
        FFollower->Show(Path);
}

// Blanks typed around the path are dropped; the text is not checked to be a folder.
QString TFMoveCopy::Path() const { return FolderCombo->currentText().trimmed(); }
