// TCategoryTreeView: one category tree on screen. It draws its nodes (check box, label, header and
// hover colours, bold marks), tells which part of a node a point hits, runs the configured node
// action for a mouse press, toggles check boxes itself on a left click (the search tree cycles
// unchecked, checked, mixed), keeps the node under the pointer, and lets category nodes be renamed
// in place and dragged onto a new place within the same tree. GUI thread only.
#pragma once

#include "TShiftState.h"
#include "TreeConfiguration.h"

#include <QPersistentModelIndex>
#include <QTreeView>

#include <functional>

class TCategoryTreeModel;

// Where a dragged node goes relative to the target.
enum class TDropMode { Above, OnNode, Below, Nowhere };

class TCategoryTreeView : public QTreeView {
public:
    // Config: the click table (shared by both trees). Styled: the category tree's colours, font
    // and lines apply (the search tree keeps the plain look).
    TCategoryTreeView(TCategoryTreeModel* Model, const TTreeConfiguration* Config, bool Styled,
                      QWidget* Parent = nullptr);

    TCategoryTreeModel* TreeModel() const { return model_; }
    const TTreeConfiguration* Config() const { return config_; }
    const bool Styled;

    // The node under the pointer (HotCategoryNode); invalid when none.
    QModelIndex HotNode() const { return hot_; }

    // The node at a viewport point and the parts of it the point hits (none without a node).
    THitPositions HitTest(const QPoint& Point, QModelIndex& Node) const;
    // The rectangle of a node's check box and label, in viewport coordinates.
    QRect CheckBoxRect(const QModelIndex& Node) const;
    QRect LabelRect(const QModelIndex& Node) const;

    // The click dispatch of a mouse press at Point: the first of the tried positions that is hit
    // and has an action with a handler for Button runs it. True when an action ran.
    bool DispatchClick(const QPoint& Point, TMouseButton Button);
    // The mark a left click on the check box gives: the search tree cycles unchecked -> checked ->
    // mixed -> unchecked and refuses its parent-only nodes; a category tree box goes checked <->
    // unchecked (mixed -> checked). False when the node takes no mark.
    bool ClickCheck(const QModelIndex& Node);
    // For a node whose kind is neither 0 nor 2: checked becomes unchecked, anything else checked;
    // set directly, without the check event.
    void ToggleNodeCheck(const QModelIndex& Node);
    // Applies the configuration's colours, font and line options (a styled tree only).
    void ApplyConfiguration();

    // A drop of Moved relative to Target: refused (False) for a node onto itself or below itself,
    // and for Nowhere. Otherwise OnDrop decides.
    bool DropNode(const QModelIndex& Moved, const QModelIndex& Target, TDropMode Mode);
    // Where a drop at a viewport point lands, and on which node.
    TDropMode DropModeAt(const QPoint& Point, QModelIndex& Target) const;

    // The user changed a mark with a left click on a check box (the check event); Previous is
    // the mark it had.
    std::function<void(const QModelIndex& Node, int Previous)> OnChecked;
    // A category node was dropped: (moved node, target, mode). The handler moves it.
    std::function<void(const QModelIndex& Moved, const QModelIndex& Target, TDropMode Mode)> OnDrop;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void SetHot(const QModelIndex& Node);
    bool AcceptsDrag(const QDropEvent* Event, QModelIndex* Target = nullptr, TDropMode* Mode = nullptr) const;

    TCategoryTreeModel* model_;
    const TTreeConfiguration* config_;
    QPersistentModelIndex hot_;
};
