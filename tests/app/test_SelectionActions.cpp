// The commands that act on the selection or on the focused image, in the assembled program: with
// nothing to act on they are disabled (in every menu that shows them); with
// an image selected they are enabled and do their work.
#include "AssembledProgram.h"
#include "vdDatabase.h"
#include "vdImageItem.h"

#include <QAction>
#include <QMenu>

namespace {

enum class TNeeds { Selection, Focus };

struct TSelectionAction {
    const char* Name;
    TNeeds Needs;
};

// Every action that works on the selection or the focused image and would do nothing without.
const TSelectionAction Actions[] = {
    {"actRating0", TNeeds::Selection},    {"actRating1", TNeeds::Selection},    {"actRating2", TNeeds::Selection},
    {"actRating3", TNeeds::Selection},    {"actRating4", TNeeds::Selection},    {"actRating5", TNeeds::Selection},
    {"actColor0", TNeeds::Selection},     {"actColor1", TNeeds::Selection},     {"actColor2", TNeeds::Selection},
    {"actColor3", TNeeds::Selection},     {"actColor4", TNeeds::Selection},     {"actColor5", TNeeds::Selection},
    {"actClearRatingColor", TNeeds::Selection},
    {"actCatImgCopy", TNeeds::Selection}, {"actCatImgPaste", TNeeds::Selection},
    {"tbConvertJPG", TNeeds::Selection},  {"tbConvertPNG", TNeeds::Selection},  {"tbConvertBMP", TNeeds::Selection},
    {"miCopyToHere", TNeeds::Selection},  {"miMoveToHere", TNeeds::Selection},
    {"actFileEdit", TNeeds::Selection},   {"actFileCopy", TNeeds::Selection},   {"actFileMove", TNeeds::Selection},
    {"actFileDelete", TNeeds::Selection}, {"actFileRename", TNeeds::Selection},
    {"actReverseImageSearch", TNeeds::Focus},
};

class SelectionActions : public AssembledProgram {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        WritePictures("pics", 3, "png", {160, 120});
        UseFakeDesktop();
    }

    QAction* Action(const char* Name)
    {
        auto* A = Main().findChild<QAction*>(QLatin1String(Name));
        EXPECT_NE(A, nullptr) << Name;
        return A;
    }

    // Each action's state, and that of every menu entry standing for it.
    void ExpectEnabled(bool Selected, bool Focused)
    {
        for (const TSelectionAction& S : Actions) {
            QAction* A = Action(S.Name);
            if (!A)
                continue;
            const bool Want = S.Needs == TNeeds::Focus ? Focused : Selected;
            EXPECT_EQ(A->isEnabled(), Want) << S.Name;
        }
        // The Rating & Color menu (grid popup, preview bar) and the rating square's menu.
        for (const char* MenuName : {"miRatingColor", "RatingsColorMenu"}) {
            auto* M = Main().findChild<QMenu*>(QLatin1String(MenuName));
            ASSERT_NE(M, nullptr) << MenuName;
            int Entries = 0;
            for (QAction* A : M->actions()) {
                if (A->isSeparator() || !A->isVisible())
                    continue;
                ++Entries;
                EXPECT_EQ(A->isEnabled(), Selected) << MenuName << " " << A->objectName().toStdString();
            }
            EXPECT_EQ(Entries, 13) << MenuName;
        }
    }
};

TEST_F(SelectionActions, DisabledWithNothingToActOnAndWorkingWithASelection)
{
    ASSERT_TRUE(Start(Folder("pics"), 3));
    ASSERT_TRUE(WaitForRows());
    Core().Selection().SelectNone();
    ASSERT_TRUE(Core().Selection().Items().empty());
    ASSERT_EQ(Core().Selection().Focused(), nullptr);
    ExpectEnabled(false, false);

    // One image selected and focused: everything is there, and a rating is stored.
    Core().Selection().SelectIndex(1, true, false);
    ASSERT_EQ(Core().Selection().Items().size(), 1u);
    ExpectEnabled(true, true);
    const int Picked = Core().Selection().Focused()->ImageID;
    Action("actRating3")->trigger();
    EXPECT_EQ(Core().Db->LoadImageItemByID(Picked, false).Value()->Rating, 3);
    Action("actClearRatingColor")->trigger();
    EXPECT_EQ(Core().Db->LoadImageItemByID(Picked, false).Value()->Rating, 0);

    // Select none takes them away again.
    Main().actSelectNone->trigger();
    ExpectEnabled(false, false);
    EXPECT_EQ(Prompter.Count("message"), 0);
}

} // namespace
