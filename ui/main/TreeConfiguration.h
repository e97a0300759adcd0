// What a mouse click does on a category tree node, and the tree's colours, font and lines: the
// registered node actions and the table read from "CategoryTree.ini" (written from the built-in
// text when missing). GUI thread only.
#pragma once

#include "TShiftState.h"

#include <QColor>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QModelIndex;
class TCategoryTreeView;

// The parts of a node a point can hit, in the order of the file's section names.
enum THitPosition : int {
    hiAbove,
    hiBelow,
    hiNowhere,
    hiOnItem,
    hiOnItemButton,
    hiOnItemButtonExact,
    hiOnItemCheckbox,
    hiOnItemIndent,
    hiOnItemLabel,
    hiOnItemLeft,
    hiOnItemRight,
    hiOnNormalIcon,
    hiOnStateIcon,
    hiToLeft,
    hiToRight,
    hiUpperSplitter,
    hiLowerSplitter,
    HitPositionCount
};
using THitPositions = uint32_t; // bit n = THitPosition n
[[nodiscard]] constexpr THitPositions HitBit(THitPosition P) { return THitPositions(1) << P; }

// The section names of the configuration file, in hit-position order.
extern const std::array<const char*, HitPositionCount> HitPositionNames;

// A registered node action: Handler(Tree, Node, Position, Button).
using TNodeActionProc =
    std::function<void(TCategoryTreeView* Tree, const QModelIndex& Node, THitPosition Position, TMouseButton Button)>;
struct TNodeActionInfo {
    QString Name;
    QString Caption;
    TNodeActionProc Handler;
};

// The five colour pairs: 0 normal node, 1 hovered node, 2 header node, 3 hovered header, 4 mixed
// check state. An invalid colour (clNone) means "leave as it is".
struct TTreeColors {
    QColor Back;
    QColor Text;
};

// What the seven node actions do; the owner of the trees implements it.
class ITreeNodeActions {
public:
    virtual ~ITreeNodeActions() = default;
    virtual void SelectNode(TCategoryTreeView* Tree, const QModelIndex& Node) = 0;
    virtual void CheckNode(TCategoryTreeView* Tree, const QModelIndex& Node, THitPosition Position, TMouseButton Button,
                           bool OnlyThis) = 0;
    virtual void ToggleNode(TCategoryTreeView* Tree, const QModelIndex& Node, THitPosition Position,
                            TMouseButton Button, bool AndChildren) = 0;
    virtual void NodeProperties() = 0;
};

struct TTreeConfiguration {
    std::vector<std::unique_ptr<TNodeActionInfo>> NodeActions;
    // For each hit position and button (left, right, middle): the action, or null for none.
    std::array<std::array<const TNodeActionInfo*, 3>, HitPositionCount> NodeActionTable{};
    std::array<TTreeColors, 5> TreeColorTable;
    QColor TreeColor; // the tree's background (entry 0's Back)
    QString FontName = QStringLiteral("Tahoma");
    int FontSize = 8;
    bool ShowTreeLines = true;
    bool ShowGridLines = true;

    TTreeConfiguration();
    // The action registered for Position and Button, or null.
    [[nodiscard]] const TNodeActionInfo* ActionFor(THitPosition Position, TMouseButton Button) const;
};

// Appends a new action.
void RegisterNodeAction(TTreeConfiguration& Config, const QString& Name, const QString& Caption,
                        TNodeActionProc Handler);
// Registers the seven node actions, in their order, onto Actions.
void RegisterNodeActions(TTreeConfiguration& Config, ITreeNodeActions& Actions);
// The action whose name equals Name (trimmed, case ignored); null when none ("None", empty, unknown).
[[nodiscard]] const TNodeActionInfo* FindNodeAction(const TTreeConfiguration& Config, const QString& Name);
// A colour name beginning "cl" or a number in BGR order ("$" for hexadecimal). False when the text
// is neither; Color is then untouched. clNone gives an invalid colour.
[[nodiscard]] bool ParseColorValue(const QString& Text, QColor& Color);
// Reads FileName (written from the built-in text first when missing) into the table, the colours
// and the options. False with Error set when a missing file could not be written; the built-in
// defaults are then kept.
bool LoadTreeConfiguration(TTreeConfiguration& Config, const QString& FileName, QString* Error = nullptr);
