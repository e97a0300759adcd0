// TFMain: the organiser in the window: the category panel and its actions (copy, paste and clear
// categories; new, rename, delete and sort categories; the category search and its clearing),
// conversion of the selection, saving the order, newest and oldest images, rebuilt hashes, find
// similar, the name filter, Refresh and the folder tree's middle and right clicks.
#include "Form.Main.h"
#include "vdPictureConversion.h"

#include "CategoryPanel.h"
#include "CategoryTreeModel.h"
#include "CoreCategoryHost.h"
#include "ErrorBox.h"
#include "Form.Query.Text.h"
#include "ImageFiles.h"
#include "Seams.h"
#include "TPaintBox32.h"
#include "vdError.h"
#include "vdSimilarity.h"
#include "vdVireldo.h"
#include "vdQueryViews.h"
#include "vdOrganiser.h"
#include "vdCatalogueEdits.h"

#include <QAction>
#include <QEvent>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The folder tree's middle press and right release (the left click is the tree's own).
class TFolderTreeMouse : public QObject {
public:
    // The filter object is parented to the tree, so it is destroyed with it. The filter goes on
    // the viewport rather than the tree because mouse events arrive there, in viewport
    // coordinates, which is what indexAt and visualRect expect. The viewport pointer is stored
    // here, while the tree is still whole.
    TFolderTreeMouse(QTreeView* Tree, std::function<void(const QModelIndex&, const QPoint&)> RightOnLabel)
        : QObject(Tree), tree_(Tree), viewport_(Tree->viewport()), rightOnLabel_(std::move(RightOnLabel))
    {
        viewport_->installEventFilter(this);
    }

protected:
    // Returning true consumes the event, so the tree never sees a handled middle press or right
    // release. Every other event, including the middle release and the right press, passes through
    // with false.
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // Compared with the viewport kept at the start: while the tree is being destroyed its
        // viewport still sends events, and the tree is no longer a scroll area to ask.
        if (Watched != viewport_)
            return false;
        if (Event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(Event);
            if (e->button() != Qt::MiddleButton)
                return false;
            // The position is in viewport coordinates because the filter watches the viewport, so
            // it can go straight to indexAt.
            const QModelIndex node = tree_->indexAt(e->position().toPoint());
            // A middle press on empty space is still consumed, so the tree does nothing with it
            // either.
            if (!node.isValid())
                return true;
            // Toggle the node; when it is open now, open each of its children one level deep.
            const bool open = !tree_->isExpanded(node);
            tree_->setExpanded(node, open);
            if (open) {
                // Only the direct children are expanded. Grandchildren keep their own state, so a
                // child that was open before shows its old subtree again.
                const int n = tree_->model()->rowCount(node);
                for (int r = 0; r < n; ++r)
                    tree_->expand(tree_->model()->index(r, 0, node));
            }
            return true;
        }
        if (Event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(Event);
            if (e->button() != Qt::RightButton)
                return false;
            const QPoint at = e->position().toPoint();
            const QModelIndex node = tree_->indexAt(at);
            if (!node.isValid())
                return true;
            // visualRect starts where the label starts; the branch indicator sits in the
            // indentation column just to its left. For example, with item.left() 60 and
            // indentation 20, a click at x 40 to 59 toggles the node. A click below 40 does
            // nothing but is still consumed.
            const QRect item = tree_->visualRect(node);
            if (at.x() < item.left()) {
                // The expand button's column.
                if (at.x() >= item.left() - tree_->indentation())
                    tree_->setExpanded(node, !tree_->isExpanded(node));
            } else {
                // The global position is passed so the caller can open a popup menu at the cursor.
                rightOnLabel_(node, e->globalPosition().toPoint());
            }
            return true;
        }
        return false;
    }

private:
    // The tree that owns this filter; it outlives the filter because it is the filter's parent.
    QTreeView* tree_;
    // Kept only as an identity to compare against in eventFilter; it is never dereferenced there.
    QObject* viewport_;
    // Called with the node and the global cursor point when the right button is released over a
    // node's label.
    std::function<void(const QModelIndex&, const QPoint&)> rightOnLabel_;
};

} // namespace

// The host gets a function returning FCore.get() instead of the pointer itself. Each call
// therefore sees the current core, which may be null. The panel is parented to the window, and the
// two tree pointers are taken from it for later use by this class.
void TFMain::CreateCategoryPanel(QWidget* CategoryPage, QWidget* SearchPage)
{
    categoryHost_ = std::make_unique<TCoreCategoryHost>([this] { return FCore.get(); });
    categoryPanel_ = new TCategoryPanel(*categoryHost_, CategoryPage, SearchPage, this);
    categoryTree_ = categoryPanel_->CategoryTree();
    categoryFilterTree_ = categoryPanel_->CategoryFilterTree();
    // Assignments change the marks of the selection and the search tree's counts.
    categoryHost_->OnAssigned = [this] { RecountCategoryUsage(); };
}

// Runs after copy, paste, clear, assign and delete. It does nothing until the core is initialised.
void TFMain::RecountCategoryUsage()
{
    // Counted again from the catalogue: clearing, deleting and assigning all change them.
    if (!FCore || !FCore->Initialized)
        return;
    // Any failure goes to Report under the "Categories" caption; the repaint below runs either
    // way.
    Report(FCore->Organiser().CountCategoryUsage(), QStringLiteral("Categories"));
    // Only a repaint is requested: the tree's nodes stay the same, and just the counts drawn on
    // them change.
    if (categoryFilterTree_)
        categoryFilterTree_->viewport()->update();
}

// A failed configuration load shows an error and setup continues. Usage is counted before the
// panel builds its trees.
void TFMain::InitOrganiser()
{
    if (!FCore || !FCore->Initialized)
        return;
    QString Error;
    // The configuration file sits in the data directory, and its path is joined directly onto
    // dataDir_.
    if (!categoryPanel_->LoadConfiguration(dataDir_ + QStringLiteral("CategoryTree.ini"), &Error))
        ShowError(TError{QStringLiteral("The category tree's click configuration could not be written; the "
                                        "built-in one is used."),
                         Error, QStringLiteral("CategoryTree.ini")});
    Report(FCore->Organiser().CountCategoryUsage(), QStringLiteral("Categories"));
    categoryPanel_->InitCategoryTrees();
}

// After the panel rebuilds its trees, ShowCategoryChecks is called on the new nodes.
void TFMain::InitCategoryTrees()
{
    categoryPanel_->InitCategoryTrees();
    ShowCategoryChecks();
}

// All organiser actions go through Wire: it skips null actions, enables each one, and runs its
// handler inside Guard.
void TFMain::ConnectOrganiserActions()
{
    auto Wire = [this](QAction* A, std::function<void(QAction*)> Handler) {
        if (!A)
            return;
        A->setEnabled(true);
        // The triggering action is passed to the handler, so a handler shared by two actions can
        // read that action's data.
        connect(A, &QAction::triggered, this, [this, A, Handler] { Guard([&] { Handler(A); }); });
    };
    Wire(actCatImgCopy, [this](QAction*) { actCatImgCopyExecute(); });
    Wire(actCatImgPaste, [this](QAction*) { actCatImgPasteExecute(); });
    Wire(actCatImgClear, [this](QAction*) { actCatImgClearExecute(); });
    // The same handler serves both actions. It reads the action's data, where 0 means a top-level
    // category.
    Wire(actCatNewCategory, [this](QAction* A) { actCatNewSubCategoryExecute(A); });
    Wire(actCatNewSubCategory, [this](QAction* A) { actCatNewSubCategoryExecute(A); });
    Wire(actCatRename, [this](QAction*) { actCatRenameExecute(); });
    Wire(actCatDelete, [this](QAction*) { actCatDeleteExecute(); });
    Wire(actCatSort, [this](QAction*) { actCatSortExecute(); });
    Wire(actCatSearch, [this](QAction*) { actCatSearchExecute(); });
    Wire(actCatSearchClear, [this](QAction*) { actCatSearchClearExecute(); });
    Wire(actRefresh, [this](QAction*) { actRefreshExecute(); });
    Wire(tbConvertJPG, [this](QAction*) { ConvertSelection(4); });
    Wire(tbConvertPNG, [this](QAction*) { ConvertSelection(5); });
    Wire(tbConvertBMP, [this](QAction*) { ConvertSelection(1); });
    // The first argument chooses the XnView form; both menu items pass true for SetMode.
    Wire(tbSaveSort_fssort, [this](QAction*) { SaveOrder(false, true); });
    Wire(tbSaveSort_xnview, [this](QAction*) { SaveOrder(true, true); });
    // Newest and oldest share one handler, which tells them apart by the action's data (1 or not).
    Wire(tbSearchNewest, [this](QAction* A) { tbSearchNewestClick(A); });
    Wire(tbSearchOldest, [this](QAction* A) { tbSearchNewestClick(A); });
    Wire(bWriteHashes, [this](QAction*) { bWriteHashesClick(); });
    Wire(actFileFindSimilar_Curr, [this](QAction*) { actFileFindSimilar_CurrExecute(); });
    Wire(actFileFindSimilar_All, [this](QAction*) { actFileFindSimilar_CurrExecute(); });
    // Find similar starts from the focused image: it follows the selection (OnSelectionChanged).
    for (QAction* A : {actFileFindSimilar_Curr, actFileFindSimilar_All})
        A->setEnabled(FCore && !FCore->Selection().Items().empty());
    for (QAction* A : {tbSearchNewestByDate, tbSearchNewestByID})
        A->setEnabled(true);
    // The "Save order" button itself saves "fssort.ini".
    if (QMenu* SaveSort = Menu(QStringLiteral("tbSaveSort"))) {
        QAction* Button = SaveSort->menuAction();
        Button->setEnabled(true);
        // The menu's own button saves with SetMode false, unlike its two items.
        connect(Button, &QAction::triggered, this, [this] { Guard([this] { SaveOrder(false, false); }); });
    }

    // The name filter narrows the grid as the user types.
    connect(filter_, &QLineEdit::textChanged, this,
            [this](const QString& Text) { Guard([&] { edFilterChange(Text); }); });
    // The window becomes the edit's event filter, so it sees the edit's key presses before the
    // edit does.
    filter_->installEventFilter(this);
    connect(catSearch_, &QLineEdit::returnPressed, this, [this] { Guard([this] { actCatSearchExecute(); }); });
    // The search tree is made before the name edit above it: Shift+Tab from the tree reaches the
    // edit, whose Enter runs the search, without a mouse.
    if (categoryFilterTree_)
        setTabOrder(catSearch_, categoryFilterTree_);

    // The tree becomes the filter object's parent, so this new needs no matching delete.
    new TFolderTreeMouse(folderTree_, [this](const QModelIndex& Node, const QPoint& Global) {
        Guard([&] {
            // The node becomes current before the menu opens, so the commands act on the node that
            // was clicked.
            folderTree_->setCurrentIndex(Node);
            // The folder menu's commands read their folder from the tree's hint.
            folderTree_->setToolTip(folderModel_->filePath(Node));
            QMenu* Popup = Menu(QStringLiteral("PopupFolder"));
            if (!Popup)
                return;
            // The menu opens only if it has at least one visible, enabled action that is not a
            // separator; otherwise an empty menu would flash.
            bool Any = false;
            for (QAction* A : Popup->actions())
                Any = Any || (A->isVisible() && A->isEnabled() && !A->isSeparator());
            if (Any)
                Popup->popup(Global);
        });
    });
}

// Returns true when the key is handled here, so it goes no further.
bool TFMain::FilterKeyDown(QKeyEvent* Event)
{
    // Shift+Backspace and Ctrl+Backspace both clear the whole filter, and clear() then fires
    // textChanged, which reapplies the empty filter.
    const bool ShiftOrCtrl = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (Event->key() == Qt::Key_Backspace && ShiftOrCtrl) {
        filter_->clear();
        return true;
    }
    // Return, Enter and Escape all leave the edit and move the focus to the grid, keeping the
    // text.
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter || Event->key() == Qt::Key_Escape) {
        FocusGrid();
        return true;
    }
    return false;
}

// When nothing is focused, the first visible item is selected, so the keyboard has somewhere to
// start in the grid.
void TFMain::FocusGrid()
{
    thumbs_->setFocus();
    if (FCore && FCore->Initialized && !FCore->VisibleItems.empty() &&
        (!FCore->Selection().Focused() || FCore->Selection().FocusIndex() < 0))
        FCore->Selection().SelectIndex(0, true, false);
}

void TFMain::edFilterChange(const QString& TextArg)
{
    // A copy is taken because the DEL case below changes the text.
    QString Text = TextArg;
    // Ctrl+Backspace types a DEL character in some edits.
    if (Text == QString(QChar(127))) {
        // The blocker stops clear() from emitting textChanged and re-entering this handler.
        const QSignalBlocker Block(filter_);
        filter_->clear();
        Text.clear();
    }
    // The clear button shows only while there is text, and the search icon only while there is
    // none.
    filterClear_->setVisible(!Text.isEmpty());
    filterSearchIcon_->setVisible(Text.isEmpty());
    // While the core is busy the filter is not applied; the text stays in the edit.
    if (FCore && FCore->Initialized && !FCore->Busy()) {
        FCore->Filters().ApplyNameFilter(Text);
        // The filter changes the list and the selection while the core is busy, when their
        // events show nothing: the count, the focus and the actions are shown afresh here.
        CoreSelectionChanged();
    }
}

// ---------------------------------------------------------------- categories of images

void TFMain::actCatImgCopyExecute()
{
    // The copied list is rebuilt from scratch on each copy. It is the union of the selected items'
    // categories, without duplicates, in the order first met. For example, items with {3,5} and
    // {5,7} give {3,5,7}.
    if (!FCore || FCore->Busy() || FCore->Selection().Items().empty())
        return;
    copiedCategories_.clear();
    for (const TImageItem* Item : FCore->Selection().Items()) {
        // A list not read yet would copy nothing.
        (void)FCore->CatalogueEdits().ReadCategories(*Item);
        if (!Item->Categories)
            continue;
        // A linear search keeps the list free of duplicates; it is fine for the few tags an image
        // has.
        for (int Tag : *Item->Categories)
            if (std::find(copiedCategories_.begin(), copiedCategories_.end(), Tag) == copiedCategories_.end())
                copiedCategories_.push_back(Tag);
    }
}

void TFMain::actCatImgPasteExecute()
{
    // Nothing happens without a selection and a non-empty copied list.
    if (!FCore || FCore->Busy() || FCore->Selection().Items().empty() || copiedCategories_.empty())
        return;
    // A copy of the selected items, not the selection itself, goes to AddTags.
    const std::vector<const TImageItem*> Items = FCore->Selection().Items().Copy();
    Report(FCore->CatalogueEdits().AddTags(Items, copiedCategories_), QStringLiteral("Paste categories"));
    // The view and the counts are refreshed whatever AddTags reported.
    CoreSelectionChanged();
    RecountCategoryUsage();
}

void TFMain::actCatImgClearExecute()
{
    // An empty selection gets a message box here, where copy and paste return silently.
    if (!FCore || FCore->Selection().Items().empty()) {
        Prompter().MessageBox(QStringLiteral("Cannot Clear Categories"), QStringLiteral("No image(s) selected."),
                              TMsgIcon::Error, mbOK);
        return;
    }
    // The selection view is refreshed only on success, but the counts are taken again either way.
    if (Report(FCore->Organiser().ClearSelectionCategories(), QStringLiteral("Clear categories")))
        CoreSelectionChanged();
    RecountCategoryUsage();
}

// ---------------------------------------------------------------- the category tree

bool TFMain::AskNewCategoryName(QString& Name)
{
    // Cancelling the query clears the name, so an empty return and a cancel both give false.
    Name.clear();
    if (!Prompter().InputQuery(QStringLiteral("New Category"),
                               QStringLiteral("Please enter a name for the new Category:"), Name))
        Name.clear();
    return !Name.isEmpty();
}

void TFMain::actCatNewSubCategoryExecute(QAction* Sender)
{
    if (!FCore || !FCore->Initialized)
        return;
    QString Name;
    // Data 0 makes a top-level category (parent -1). Otherwise a node must be selected and its tag
    // ID must be positive.
    if (Sender->data().toInt() == 0) {
        if (AskNewCategoryName(Name))
            Report(FCore->Organiser().NewCategory(Name, -1).Status(), QStringLiteral("New Category"));
    } else if (categoryPanel_->HasSelectedNode()) {
        if (AskNewCategoryName(Name)) {
            const int Parent = categoryPanel_->SelectedTagID();
            if (Parent > 0)
                Report(FCore->Organiser().NewCategory(Name, Parent).Status(), QStringLiteral("New Category"));
        }
    }
    // The trees are rebuilt even when the user cancelled or creation failed.
    InitCategoryTrees();
}

void TFMain::actCatRenameExecute()
{
    const int TagID = categoryPanel_->SelectedTagID();
    // The selected tag must exist in TagByID, since its current label is read next.
    if (!FCore || TagID <= 0 || !FCore->TagByID().count(TagID))
        return;
    const QString Old = FCore->TagByID().at(TagID)->Label;
    QString Answer = Old;
    if (!Prompter().InputQuery(QStringLiteral("Edit Category Name"), QStringLiteral("Please enter a new name:"),
                               Answer))
        return;
    // An empty answer or an unchanged name does nothing.
    if (Answer.isEmpty() || Answer == Old)
        return;
    // Only the search tree is rebuilt after a rename.
    if (Report(FCore->Organiser().RenameCategory(TagID, Answer), QStringLiteral("Edit Category Name")))
        categoryPanel_->InitCategoriesTree(categoryPanel_->CategoryFilterTree());
}

void TFMain::actCatDeleteExecute()
{
    const int TagID = categoryPanel_->SelectedTagID();
    if (!FCore || TagID <= 0 || !FCore->TagByID().count(TagID))
        return;
    // If the child check fails, that failure is reported and nothing is deleted.
    const TResult<bool> Children = FCore->Organiser().CategoryHasChildren(TagID);
    if (!Report(Children.Status(), QStringLiteral("Delete Confirmation")))
        return;
    bool WithChildren = false;
    // With children there are three choices: Yes deletes the children too, No deletes without
    // them, and Cancel stops. Without children only Yes goes on.
    if (Children.Value()) {
        const TMsgResult R = Prompter().MessageBox(QStringLiteral("Delete Confirmation"),
                                                   QStringLiteral("This Category has child items. Delete them too?"),
                                                   TMsgIcon::Warning, mbYesNoCancel);
        if (R == TMsgResult::Cancel)
            return;
        WithChildren = R == TMsgResult::Yes;
    } else if (Prompter().MessageBox(QStringLiteral("Delete Confirmation"),
                                     QStringLiteral("Are you sure you want to delete the selected Category?"),
                                     TMsgIcon::Warning, mbYesNo) != TMsgResult::Yes) {
        return;
    }
    // The status is kept and reported last, so the refresh below runs even when the delete failed.
    const TStatus Deleted = FCore->Organiser().DeleteCategory(TagID, WithChildren);
    // Whatever is gone is forgotten everywhere: the copied categories, the marks, the nodes.
    std::erase_if(copiedCategories_, [this](int Tag) { return FCore->TagByID().count(Tag) == 0; });
    RecountCategoryUsage();
    InitCategoryTrees();
    Report(Deleted, QStringLiteral("Delete Confirmation"));
}

void TFMain::actCatSortExecute() { categoryPanel_->SortCategories(); }

// ---------------------------------------------------------------- the category search

void TFMain::actCatSearchExecute()
{
    // The search does nothing until the core is initialised.
    if (!FCore || !FCore->Initialized)
        return;
    const TCategorySearchMarks Marks = categoryPanel_->CollectSearchMarks();
    // When the typed name makes a condition, its display text is shown in a message box before the
    // query runs.
    const TFilenameCondition Condition = MakeFilenameCondition(catSearch_->text());
    // The user sees the condition that runs (the pattern itself is bound to the statement).
    if (Condition.Match != TNameMatch::None)
        Prompter().MessageBox(QStringLiteral("Vireldo"), Condition.DisplayText(), TMsgIcon::None, mbOK);
    // The "all folders" option counts only when that action exists and is checked.
    QAction* All = tbSearchFromAllFolders;
    TCatalogueQuery Query;
    // Any result other than Built ends the search here without a message.
    if (FCore->Queries().BuildTagFilterQuery(Marks.Include, Marks.Exclude, Marks.IncludeSet, Marks.ExcludeSet, Condition,
                                   All && All->isChecked(), Query) != TTagFilterResult::Built)
        return;
    // Holding Shift opens the query's SQL for editing before it runs; cancelling that dialog runs
    // nothing.
    if (IsShiftDown()) {
        QString Text = Query.SQL;
        if (!TFTextEntry::Query(this, QStringLiteral("Database Query"), Text))
            return;
        Query.SQL = Text;
    }
    // An empty query is not run.
    if (!Query.IsEmpty())
        Report(FCore->Queries().ShowQueryResults(Query, true, true), QStringLiteral("Search"));
}

void TFMain::actCatSearchClearExecute()
{
    // Both the name text and the panel's include and exclude marks are cleared.
    catSearch_->clear();
    categoryPanel_->ClearSearchMarks();
}

// ---------------------------------------------------------------- view commands

void TFMain::actRefreshExecute()
{
    // Refresh browses the current folder again; with no current node the path is empty and nothing
    // happens.
    const QString Path = folderModel_->filePath(folderTree_->currentIndex());
    if (!Path.isEmpty())
        BrowseTo(Path, true);
}

void TFMain::ConvertSelection(int Format)
{
    // A new conversion cannot start while another one is running.
    if (!FCore || FCore->Selection().Items().empty() || FCore->Conversion().Converting())
        return;
    const std::vector<const TImageItem*> Items = FCore->Selection().Items().Copy();
    // The files are converted on the core's workers; the window stays live, and this bar (shown
    // once it takes a moment) tells how far it got and cancels the rest.
    auto* Progress = new QProgressDialog(QStringLiteral("Converting images..."), QStringLiteral("Cancel"), 0,
                                         int(Items.size()), this);
    Progress->setObjectName(QStringLiteral("ConvertProgress"));
    Progress->setWindowTitle(QStringLiteral("Convert format"));
    Progress->setWindowModality(Qt::WindowModal);
    // With auto close and auto reset off, the dialog stays as it is when the maximum is reached;
    // only the finish callback removes it.
    Progress->setAutoClose(false);
    Progress->setAutoReset(false);
    // The dialog appears only if the conversion lasts longer than 400 ms.
    Progress->setMinimumDuration(400);
    Progress->setValue(0);
    // The callbacks reach the dialog only through this QPointer, so they do nothing once the
    // dialog has been deleted.
    QPointer<QProgressDialog> P = Progress;
    // Cancel asks the core to stop the remaining files; the finish callback still removes the
    // dialog.
    connect(Progress, &QProgressDialog::canceled, this, [this] {
        if (FCore)
            FCore->Conversion().CancelConvert();
    });
    const bool Started = FCore->Conversion().StartConvert(
        Items, TImageFormat(Format),
        [P](int Done, int Total) {
            if (P) {
                // The maximum is set on every update, because the total reported by the core can
                // differ from the count given at the start.
                P->setMaximum(Total);
                P->setValue(Done);
            }
        },
        [P](const QStringList& Failed, bool Cancelled) {
            if (P)
                P->deleteLater();
            // A cancelled run with no failures shows nothing; failed files are listed one per line
            // as the error's details.
            if (!Failed.isEmpty())
                ShowError(TError{Cancelled ? QStringLiteral("The conversion was cancelled; some images could not be "
                                                            "converted.")
                                           : QStringLiteral("Some images could not be converted."),
                                 Failed.join(QLatin1Char('\n')), QStringLiteral("Convert format")});
        });
    // When the conversion does not start, the dialog is deleted at once.
    if (!Started)
        delete Progress;
}

void TFMain::SaveOrder(bool XnView, bool SetMode)
{
    if (FCore && FCore->Initialized)
        Report(FCore->Organiser().SaveOrder(XnView, SetMode), QStringLiteral("Save order"));
}

void TFMain::tbSearchNewestClick(QAction* Sender)
{
    if (!FCore || !FCore->Initialized)
        return;
    QAction* ByID = tbSearchNewestByID;
    // The order is by ID only while that option exists and is checked. Data 1 on the triggering
    // action chooses the second flag, and the count comes from the spin box.
    Report(FCore->Organiser().ShowNewestImages(ByID && ByID->isChecked(), Sender->data().toInt() == 1, findAmount_->value()),
           QStringLiteral("Find images"));
}

void TFMain::bWriteHashesClick()
{
    if (FCore && FCore->Initialized)
        Report(FCore->Organiser().RebuildHashes(), QStringLiteral("Rebuild hashes"));
}

void TFMain::actFileFindSimilar_CurrExecute()
{
    if (!FCore || !FCore->Initialized || FCore->Busy())
        return;
    // The default tolerance is used unless Shift is held.
    int Tolerance = DefaultSimilarityTolerance;
    if (IsShiftDown()) {
        QString Text = QString::number(DefaultSimilarityTolerance);
        // If the user cancels the prompt, Tolerance keeps its default and the search still runs.
        if (Prompter().InputQuery(QStringLiteral("Image similarity tolerance"),
                                  QStringLiteral("Enter tolerated bitcount difference for comparing images:"), Text)) {
            bool Ok = false;
            // Surrounding spaces are trimmed, so " 12 " gives 12; text that is not a number shows
            // an error and no search runs.
            Tolerance = Text.trimmed().toInt(&Ok);
            if (!Ok) {
                ShowError(TError{QStringLiteral("'%1' is not a valid integer value.").arg(Text),
                                 {},
                                 QStringLiteral("Image similarity tolerance")});
                return;
            }
        }
    }
    Report(FCore->Organiser().FindSimilar(Tolerance), QStringLiteral("Find similar images"));
}
