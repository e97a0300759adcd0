#include "FolderTreeFollower.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {

// Paths of up to this many levels are asked for whole.
constexpr qsizetype kAtOnceLevels = 64;

} // namespace

TFolderTreeFollower::TFolderTreeFollower(QTreeView* Tree, QFileSystemModel* Model, qint64 FollowMs)
    : tree_(Tree), model_(Model), followMs_(FollowMs)
{}

void TFolderTreeFollower::Show(const QString& Folder)
{
    // The model's calls below may insert rows at once, which calls Advance back: it runs after.
    const TGuard guard(*this);
    const QString clean = QDir::cleanPath(Folder);
    if (clean != pending_) {
        pending_ = clean;
        parts_ = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        resolved_ = 0;
        at_ = QPersistentModelIndex();
        listed_ = false;
        // The tree lists no hidden folders; the model shows one on the way to a folder when it
        // is asked for the path before it lists the level, so the path down to the last hidden
        // folder is asked for at once.
        for (qsizetype i = parts_.size() - 1; i >= 0; --i)
            if (parts_[i].startsWith(QLatin1Char('.'))) {
                (void)model_->index(QLatin1Char('/') + parts_.mid(0, i + 1).join(QLatin1Char('/')));
                break;
            }
    }
    since_.start();
    if (resolved_ == 0 && parts_.size() <= kAtOnceLevels) {
        // A path of usual depth is asked for whole, so the tree shows it at once (what the
        // model's later comparisons cost grows with the depth, small here).
        const QModelIndex folder = model_->index(clean);
        if (folder.isValid()) {
            for (QModelIndex p = folder.parent(); p.isValid(); p = p.parent())
                if (!tree_->isExpanded(p))
                    tree_->expand(p);
            at_ = folder;
            resolved_ = int(parts_.size());
        }
    }
    Advance();
}

void TFolderTreeFollower::Loaded(const QString& Folder)
{
    // Levels arrive in any order; the walk goes on when the one it waits for is listed.
    if (at_.isValid() && QDir::cleanPath(Folder) == model_->filePath(at_))
        listed_ = true;
    Advance();
}

void TFolderTreeFollower::RowsInserted(const QModelIndex& Parent)
{
    if (!pending_.isEmpty() && (resolved_ == parts_.size() || Parent == at_))
        Advance();
}

void TFolderTreeFollower::Sorted()
{
    // The model sorts a level some time after listing it, which moves the rows under the view:
    // the folder is scrolled to again where it now lies.
    if (!pending_.isEmpty() && resolved_ == parts_.size())
        Advance();
}

void TFolderTreeFollower::Stop()
{
    pending_.clear();
    parts_.clear();
    resolved_ = 0;
    at_ = QPersistentModelIndex();
    listed_ = false;
}

QModelIndex TFolderTreeFollower::FindChild(const QModelIndex& Parent, const QString& Name) const
{
    const int rows = model_->rowCount(Parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex child = model_->index(r, 0, Parent);
        if (model_->fileName(child) == Name)
            return child;
    }
    return {};
}

void TFolderTreeFollower::Advance()
{
    // Expanding, fetching and asking the model for a path may insert rows at once, and the
    // model's signals call back here: a walk inside a walk would leave the outer one holding a
    // level the inner one went past. The call back is run again once the walk returns.
    if (walking_) {
        again_ = true;
        return;
    }
    const TGuard guard(*this);
    AdvanceOnce();
}

TFolderTreeFollower::TGuard::TGuard(TFolderTreeFollower& F) : f_(F), outer_(F.walking_)
{
    f_.walking_ = true;
}

TFolderTreeFollower::TGuard::~TGuard()
{
    if (outer_)
        return;
    while (f_.again_) {
        f_.again_ = false;
        f_.AdvanceOnce();
    }
    f_.walking_ = false;
}

void TFolderTreeFollower::AdvanceOnce()
{
    if (pending_.isEmpty())
        return;
    if (!since_.isValid() || since_.elapsed() > followMs_) {
        Stop();
        return;
    }
    if (!at_.isValid()) {
        // From the top again (also when the model dropped the level the walk had reached).
        at_ = model_->index(QStringLiteral("/"));
        resolved_ = 0;
        if (!at_.isValid())
            return;
    }
    while (resolved_ < parts_.size()) {
        const QModelIndex parent = at_;
        // Expanding a level lists it, once; a level the model lists now is waited for.
        const bool listing = model_->canFetchMore(parent);
        if (!tree_->isExpanded(parent))
            tree_->expand(parent);
        if (model_->canFetchMore(parent))
            model_->fetchMore(parent);
        QModelIndex child = FindChild(parent, parts_[resolved_]);
        if (!child.isValid()) {
            // Its rows come in as the model lists it: the walk goes on from their arrival. Only a
            // level listed whole without it (a hidden folder, which the tree shows only on the
            // way to a folder) is made by the model from its path: nodes made that way are later
            // compared with the listings through the file system, which costs the path's depth.
            if (listing || (!listed_ && model_->rowCount(parent) == 0)) {
                listed_ = false;
                return;
            }
            child = model_->index(QDir(model_->filePath(parent)).filePath(parts_[resolved_]));
            if (!child.isValid()) {
                Stop();
                return;
            }
        }
        at_ = child;
        ++resolved_;
        listed_ = false;
        since_.start();
    }
    tree_->setCurrentIndex(at_);
    tree_->scrollTo(at_, QAbstractItemView::PositionAtCenter);
    RevealSideways(*tree_, at_);
    // The column takes its new width when the view lays itself out again: the row is revealed
    // once more then.
    QTimer::singleShot(0, tree_, [Tree = QPointer<QTreeView>(tree_), Row = QPersistentModelIndex(at_)] {
        if (Tree && Row.isValid() && Tree->currentIndex() == Row)
            RevealSideways(*Tree, Row);
    });
}

void TFolderTreeFollower::ScrollSideways(QTreeView& Tree)
{
    Tree.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Tree.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    Tree.header()->setStretchLastSection(false);
    Tree.header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

void TFolderTreeFollower::RevealSideways(QTreeView& Tree, const QModelIndex& Row)
{
    if (Tree.header()->sectionResizeMode(0) == QHeaderView::ResizeToContents)
        Tree.header()->resizeSections(QHeaderView::ResizeToContents);
    const QRect Cell = Tree.visualRect(Row);
    if (!Cell.isValid())
        return;
    QScrollBar* Bar = Tree.horizontalScrollBar();
    // In the column's own coordinates: the branch mark, then the icon and the name.
    const int Start = Cell.left() + Bar->value() - Tree.indentation();
    const int End = Cell.left() + Bar->value() + Tree.sizeHintForIndex(Row).width();
    const int Shown = Tree.viewport()->width();
    const int Wanted = End - Start <= Shown ? std::max(0, End - Shown) : Start;
    Bar->setMaximum(std::max(Bar->maximum(), std::min(Wanted, Tree.header()->length() - Shown)));
    Bar->setValue(Wanted);
}
