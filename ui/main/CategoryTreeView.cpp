/*
 * Shows a TCategoryTreeModel in a QTreeView whose delegate paints each row itself: check box,
 * label, and the hover, header and mark colours of the configuration. A mouse press is sorted by
 * HitTest into hit positions, matching the painted geometry. DispatchClick then runs the first
 * handler the configuration's click table gives for a position and button. ClickCheck changes
 * marks itself and reports the previous mark through OnChecked. Drags are accepted only from the
 * same view; the focused node moves, and the actual move is left to OnDrop.
 */
#include "CategoryTreeView.h"

#include "CategoryTreeModel.h"
#include "vdCategorySearch.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Pixel padding shared by painting, hit testing and editor placement; the three must agree, or
// clicks would land on the wrong part.
constexpr int kPad = 2;

int IndicatorSize(const QWidget* W) { return W->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, W); }

// A square of the style's indicator size, kPad from the left and centred vertically. Example: row
// height 20 and size 13 place it 3 pixels below the row top.
QRect CheckRectIn(const QRect& Item, const QWidget* W)
{
    const int s = IndicatorSize(W);
    return QRect(Item.left() + kPad, Item.top() + (Item.height() - s) / 2, s, s);
}

// Draws a node: background, check box and label, in the colours of the configuration.
class TCategoryNodeDelegate : public QStyledItemDelegate {
public:
    explicit TCategoryNodeDelegate(TCategoryTreeView* View) : QStyledItemDelegate(View), view_(View) {}

    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const TCategoryTreeModel* model = view_->TreeModel();
        const TCategoryNodeData* data = model->NodeData(Index);
        const TTreeConfiguration* cfg = view_->Config();
        const bool hot = view_->HotNode() == Index;
        const bool selected = (Option.state & QStyle::State_Selected) != 0;
        // Bit 0 is masked off, as in the model, so only 0, 2 and 4 are compared.
        const int check = model->CheckState(Index) & ~1;
        const QRect r = Option.rect;

        P->save();
        // Background: header and hover colours for category nodes.
        if (selected) {
            P->fillRect(r, Option.palette.highlight());
        } else if (view_->Styled && cfg && data && data->Kind == nkCategory) {
            QColor back;
            if (data->Header)
                back = cfg->TreeColorTable[hot ? 3 : 2].Back;
            else if (hot)
                back = cfg->TreeColorTable[1].Back;
            if (back.isValid())
                P->fillRect(r, back);
        }

        int x = r.left() + kPad;
        if (model->HasCheckBox(Index)) {
            QStyleOptionButton box;
            box.rect = CheckRectIn(r, view_);
            box.state = QStyle::State_Enabled;
            box.state |= check == 2 ? QStyle::State_On : check == 4 ? QStyle::State_NoChange : QStyle::State_Off;
            view_->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, P, view_);
            // The label starts 2 * kPad after the box; LabelRect and updateEditorGeometry use the
            // same offset.
            x = box.rect.right() + 1 + 2 * kPad;
        }

        QFont font = Option.font;
        QColor text = selected ? Option.palette.highlightedText().color() : Option.palette.text().color();
        if (view_->Styled && cfg && !selected) {
            const int level = Level(Index);
            // The text colour depends on depth, not on the Header flag: top-level rows use entry 2
            // or 3, deeper rows entry 0 or 1. Mixed nodes below the top level take entry 4's text
            // when it is valid.
            const TTreeColors& pair = cfg->TreeColorTable[level == 0 ? (hot ? 3 : 2) : (hot ? 1 : 0)];
            if (pair.Text.isValid())
                text = pair.Text;
            if (check == 4 && level > 0 && cfg->TreeColorTable[4].Text.isValid())
                text = cfg->TreeColorTable[4].Text;
        }
        // Checked and mixed labels are bold; LabelWidth makes the same choice so that the label's
        // click area matches the drawing.
        if (view_->Styled && (check == 2 || check == 4))
            font.setBold(true);
        P->setFont(font);
        P->setPen(text);
        const QRect label(x, r.top(), r.right() - x, r.height());
        P->drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, model->NodeText(Index));
        // The grid line takes the row's bottom pixel row, which sizeHint leaves room for.
        if (view_->Styled && cfg && cfg->ShowGridLines) {
            P->setPen(QColor(0xE0, 0xE0, 0xE0));
            P->drawLine(r.bottomLeft(), r.bottomRight());
        }
        P->restore();
    }

    // Counts ancestors, so top-level rows are level 0; in the search tree, categories start at
    // level 1 under "Category".
    static int Level(const QModelIndex& Index)
    {
        int level = 0;
        for (QModelIndex p = Index.parent(); p.isValid(); p = p.parent())
            ++level;
        return level;
    }

    // The label's width as drawn (bold when marked).
    int LabelWidth(const QModelIndex& Index) const
    {
        QFont font = view_->font();
        const int check = view_->TreeModel()->CheckState(Index) & ~1;
        if (view_->Styled && (check == 2 || check == 4))
            font.setBold(true);
        return QFontMetrics(font).horizontalAdvance(view_->TreeModel()->NodeText(Index)) + 2 * kPad;
    }

    // Room for the whole label, bold when marked, and one pixel row above it and below it (where
    // the grid line goes).
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QSize Size = QStyledItemDelegate::sizeHint(Option, Index);
        QFont Bold = Option.font;
        Bold.setBold(true);
        const int Text = std::max(QFontMetrics(Option.font).height(), QFontMetrics(Bold).height());
        Size.setHeight(std::max(Size.height(), Text + 2));
        return Size;
    }

    // The editor starts right of the check box, so the box stays visible during a rename.
    void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                              const QModelIndex& Index) const override
    {
        QRect r = Option.rect;
        if (view_->TreeModel()->HasCheckBox(Index))
            r.setLeft(CheckRectIn(r, view_).right() + 1 + kPad);
        Editor->setGeometry(r);
    }

private:
    TCategoryTreeView* view_;
};

} // namespace

// A model reset drops the hot index, which would otherwise refer to freed nodes.
TCategoryTreeView::TCategoryTreeView(TCategoryTreeModel* Model, const TTreeConfiguration* Config, bool IsStyled,
                                     QWidget* Parent)
    : QTreeView(Parent), Styled(IsStyled), model_(Model), config_(Config)
{
    setModel(Model);
    setHeaderHidden(true);
    setItemDelegate(new TCategoryNodeDelegate(this));
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    // Only the category tree can be renamed, by a click on the selected node or the edit key, and
    // rearranged by internal drags; the search tree is read-only.
    if (!Model->Filter) {
        setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::InternalMove);
    } else {
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    connect(Model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { hot_ = QPersistentModelIndex(); });
}

// Applies only to styled views with a configuration; a FontSize of 0 or less keeps the font's
// default size.
void TCategoryTreeView::ApplyConfiguration()
{
    if (!Styled || !config_)
        return;
    QFont f(config_->FontName);
    if (config_->FontSize > 0)
        f.setPointSize(config_->FontSize);
    setFont(f);
    QPalette p = palette();
    if (config_->TreeColor.isValid())
        p.setColor(QPalette::Base, config_->TreeColor);
    setPalette(p);
    // Without tree lines the branch area shows only the expand buttons.
    setStyleSheet(config_->ShowTreeLines ? QString() : QStringLiteral("QTreeView::branch { border-image: none; }"));
}

// Invalid for nodes without a box, which HitTest relies on to skip the box zone.
QRect TCategoryTreeView::CheckBoxRect(const QModelIndex& Node) const
{
    if (!model_->HasCheckBox(Node))
        return {};
    return CheckRectIn(visualRect(Node), this);
}

// The label is LabelWidth plus kPad wide, so a click a few pixels past the text still counts as on
// the label.
QRect TCategoryTreeView::LabelRect(const QModelIndex& Node) const
{
    const QRect r = visualRect(Node);
    if (!r.isValid())
        return {};
    const int left = model_->HasCheckBox(Node) ? CheckRectIn(r, this).right() + 1 + kPad : r.left();
    auto* d = static_cast<TCategoryNodeDelegate*>(itemDelegate());
    return QRect(left, r.top(), d->LabelWidth(Node) + kPad, r.height());
}

// The result is a set of hit bits; Node receives the row under the point, or an invalid index.
THitPositions TCategoryTreeView::HitTest(const QPoint& Point, QModelIndex& Node) const
{
    Node = indexAt(Point);
    if (!Node.isValid()) {
        // Left of the rows' own area, or beside a row.
        Node = QModelIndex();
        return HitBit(hiNowhere);
    }
    THitPositions hits = HitBit(hiOnItem);
    const QRect item = visualRect(Node);
    if (Point.x() < 0)
        return hits | HitBit(hiToLeft);
    // Left of the row lies the indent. Only the last indentation step before a node with children
    // counts as its button. Example: indentation 20 and row left 60 make 40 to 59 the button, and
    // anything further left the indent.
    if (Point.x() < item.left()) {
        // The branch column of the node's own level holds its expand button.
        const bool button = model_->rowCount(Node) > 0 && Point.x() >= item.left() - indentation();
        return hits | HitBit(button ? hiOnItemButton : hiOnItemIndent) | (button ? HitBit(hiOnItemButtonExact) : 0);
    }
    const QRect box = CheckBoxRect(Node);
    // The box zone reaches kPad past the box, which closes the gap before the label.
    if (box.isValid() && Point.x() <= box.right() + kPad)
        return hits | HitBit(hiOnItemCheckbox) | HitBit(hiOnStateIcon);
    const QRect label = LabelRect(Node);
    if (Point.x() <= label.right())
        return hits | HitBit(hiOnItemLabel);
    return hits | HitBit(hiOnItemRight);
}

// False without a configuration, off the rows, or when no tried position has a handler for this
// button.
bool TCategoryTreeView::DispatchClick(const QPoint& Point, TMouseButton Button)
{
    if (!config_)
        return false;
    QModelIndex node;
    const THitPositions hits = HitTest(Point, node);
    if (!node.isValid())
        return false;
    // Priority order: the first position that was hit and has a handler wins, and that handler
    // alone runs.
    static constexpr THitPosition tried[] = {hiOnItemButton, hiOnItemCheckbox, hiOnItemIndent,
                                             hiOnItemLabel,  hiOnItemRight,    hiToLeft};
    for (THitPosition p : tried) {
        if ((hits & HitBit(p)) == 0)
            continue;
        const TNodeActionInfo* action = config_->ActionFor(p, Button);
        if (action && action->Handler) {
            action->Handler(this, node, p, Button);
            return true;
        }
    }
    return false;
}

// The search tree cycles 0 → 2 → 4 → 0; the category tree toggles between 0 and 2, and a mixed
// node becomes checked. The mark is set before OnChecked runs, which gets the previous state, so
// the handler can restore it. Returns false for nodes without a box, nkNone nodes and the "Flags"
// group.
bool TCategoryTreeView::ClickCheck(const QModelIndex& Node)
{
    const TCategoryNodeData* data = model_->NodeData(Node);
    if (!data || !model_->HasCheckBox(Node) || data->Kind == nkNone || data->Kind == fnFlags)
        return false;
    const int state = model_->CheckState(Node) & ~1;
    int next;
    if (model_->Filter)
        next = state == 0 ? 2 : state == 2 ? 4 : 0;
    else
        next = state == 2 ? 0 : 2;
    model_->SetCheckState(Node, next);
    if (OnChecked)
        OnChecked(Node, state);
    return true;
}

// Two-state in both trees, with no box check and no OnChecked call.
void TCategoryTreeView::ToggleNodeCheck(const QModelIndex& Node)
{
    const TCategoryNodeData* data = model_->NodeData(Node);
    if (!data || data->Kind == nkNone || data->Kind == fnFlags)
        return;
    model_->SetCheckState(Node, (model_->CheckState(Node) & ~1) == 2 ? 0 : 2);
}

// Other buttons go to Qt alone. Right and middle presses skip the base class, so they change
// neither selection nor focus. The hit is taken before the base handles the press, so it describes
// the row as it was clicked.
void TCategoryTreeView::mousePressEvent(QMouseEvent* Event)
{
    const QPoint pos = Event->position().toPoint();
    TMouseButton button;
    switch (Event->button()) {
    case Qt::LeftButton:
        button = TMouseButton::Left;
        break;
    case Qt::RightButton:
        button = TMouseButton::Right;
        break;
    case Qt::MiddleButton:
        button = TMouseButton::Middle;
        break;
    default:
        QTreeView::mousePressEvent(Event);
        return;
    }
    if (button == TMouseButton::Left) {
        QModelIndex node;
        const THitPositions hits = HitTest(pos, node);
        // The tree's own left-click behaviour: focus and selection, the expand button, the mark.
        QTreeView::mousePressEvent(Event);
        if (node.isValid() && (hits & HitBit(hiOnItemCheckbox)))
            ClickCheck(node);
    }
    // Runs for left presses too, after the mark has already changed, so the configured checkbox
    // handler sees the new mark.
    DispatchClick(pos, button);
    Event->accept();
}

void TCategoryTreeView::keyPressEvent(QKeyEvent* Event)
{
    // Space on the current node does what a left click on its check box does, so that the marks
    // can be set without a mouse.
    const QModelIndex node = currentIndex();
    if (Event->key() == Qt::Key_Space && Event->modifiers() == Qt::NoModifier && node.isValid() &&
        model_->HasCheckBox(node)) {
        ClickCheck(node);
        // Runs the same table entry a left click on the box would, so a Space press and a click
        // have the same effect.
        if (const TNodeActionInfo* action =
                config_ ? config_->ActionFor(hiOnItemCheckbox, TMouseButton::Left) : nullptr;
            action && action->Handler)
            action->Handler(this, node, hiOnItemCheckbox, TMouseButton::Left);
        Event->accept();
        return;
    }
    QTreeView::keyPressEvent(Event);
}

void TCategoryTreeView::mouseMoveEvent(QMouseEvent* Event)
{
    SetHot(indexAt(Event->position().toPoint()));
    QTreeView::mouseMoveEvent(Event);
}

void TCategoryTreeView::leaveEvent(QEvent* Event)
{
    SetHot(QModelIndex());
    QTreeView::leaveEvent(Event);
}

// Repaints only the old and new hot rows.
void TCategoryTreeView::SetHot(const QModelIndex& Node)
{
    if (hot_ == Node)
        return;
    const QModelIndex old = hot_;
    hot_ = Node;
    if (old.isValid())
        viewport()->update(visualRect(old));
    if (Node.isValid())
        viewport()->update(visualRect(Node));
}

// The margin is a fifth-and-a-half of the row height, kept between 2 and 12 pixels. Example: a
// 22-pixel row gives 4, so the top 4 pixels mean Above, the bottom 4 Below, and the rest OnNode.
TDropMode TCategoryTreeView::DropModeAt(const QPoint& Point, QModelIndex& Target) const
{
    Target = indexAt(Point);
    if (!Target.isValid())
        return TDropMode::Nowhere;
    const QRect r = visualRect(Target);
    const int margin = std::clamp(int(r.height() / 5.5), 2, 12);
    if (Point.y() - r.top() < margin)
        return TDropMode::Above;
    if (r.bottom() - Point.y() < margin)
        return TDropMode::Below;
    return TDropMode::OnNode;
}

// Only a category onto a category, and never into its own subtree. Returns true even when OnDrop
// is unset.
bool TCategoryTreeView::DropNode(const QModelIndex& Moved, const QModelIndex& Target, TDropMode Mode)
{
    if (Mode == TDropMode::Nowhere || !Moved.isValid() || !Target.isValid())
        return false;
    const TCategoryNodeData* moved = model_->NodeData(Moved);
    const TCategoryNodeData* target = model_->NodeData(Target);
    if (!moved || !target || moved->Kind != nkCategory || target->Kind != nkCategory)
        return false;
    // A category never goes onto itself or below itself: its subtree would leave the tree.
    if (model_->IsSelfOrDescendant(Target, Moved))
        return false;
    if (OnDrop)
        OnDrop(Moved, Target, Mode);
    return true;
}

// The moved node is taken to be the current index, since a drag here starts from the focused node.
bool TCategoryTreeView::AcceptsDrag(const QDropEvent* Event, QModelIndex* TargetOut, TDropMode* ModeOut) const
{
    if (Event->source() != this || !Event->mimeData()->hasFormat(QString::fromLatin1(TCategoryTreeModel::CategoryMime)))
        return false;
    QModelIndex target;
    const TDropMode mode = DropModeAt(Event->position().toPoint(), target);
    if (mode == TDropMode::Nowhere || !currentIndex().isValid() || model_->IsSelfOrDescendant(target, currentIndex()))
        return false;
    if (TargetOut)
        *TargetOut = target;
    if (ModeOut)
        *ModeOut = mode;
    return true;
}

void TCategoryTreeView::dragEnterEvent(QDragEnterEvent* Event)
{
    // Only a drag from this very tree is taken.
    if (Event->source() == this && Event->mimeData()->hasFormat(QString::fromLatin1(TCategoryTreeModel::CategoryMime)))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TCategoryTreeView::dragMoveEvent(QDragMoveEvent* Event)
{
    if (AcceptsDrag(Event)) {
        // The base call updates the drop indicator and auto-scroll and may set its own action, so
        // the move action and acceptance are set after it.
        QTreeView::dragMoveEvent(Event);
        Event->setDropAction(Qt::MoveAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

void TCategoryTreeView::dropEvent(QDropEvent* Event)
{
    QModelIndex target;
    TDropMode mode = TDropMode::Nowhere;
    if (!AcceptsDrag(Event, &target, &mode)) {
        Event->ignore();
        return;
    }
    // The focused node is the one that moves; the model is changed by the handler, not by Qt.
    const bool moved = DropNode(currentIndex(), target, mode);
    // The handler has already changed the model, so Qt is told of no move and moves no rows of its
    // own.
    Event->setDropAction(Qt::IgnoreAction);
    if (moved)
        Event->accept();
    else
        Event->ignore();
    // The base dropEvent, which would stop auto-scroll and reset the drag state, is not called, so
    // both are done here.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}
