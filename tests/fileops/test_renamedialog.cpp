// The rename dialog offscreen: the two boxes, the proposed extension and its button, and Trim.
#include "Form.Filename.Edit.h"
#include "fileops_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

// Traced through the cases, the leading digits and the separators "_", "-", ".", " ", "!" and ","
// are all dropped, up to the first letter: "001_-_Holiday" loses "001_-_", and "!!,-x1" keeps its
// later digit because "x" ends the run. A name that is all digits becomes empty, and digits after
// a letter stay.
TEST(RenameDialog, TrimDropsALeadingRunOfDigitsAndSeparators)
{
    const struct {
        const char* In;
        const char* Out;
    } Cases[] = {
        {"001_-_Holiday", "Holiday"},     {"12. Holiday", "Holiday"}, {"2016", ""},
        {"Holiday 2016", "Holiday 2016"}, {"!!,-x1", "x1"},           {"", ""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(TrimNamePrefix(QString::fromUtf8(C.In)), QString::fromUtf8(C.Out)) << C.In;
}

// These cases show when an extension is proposed. A name that fits gives no proposal. A name that
// does not fit gives the proposal in upper case when its own extension is all upper case, as with
// "PHOTO.PNG", and in lower case otherwise, as with "Photo.Png". The name ".jpg" gets ".jpg" back
// even though it fits.
TEST(RenameDialog, ProposesTheContentsExtensionOnlyWhenTheNameDoesNotFit)
{
    const struct {
        const char* Name;
        bool Matches;
        const char* Proposed;
    } Cases[] = {
        {"photo.png", false, ".jpg"}, {"PHOTO.PNG", false, ".JPG"}, {"photo.jpg", true, ""},
        {".jpg", true, ".jpg"},       {"photo", false, ".jpg"},     {"Photo.Png", false, ".jpg"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ProposedExtension(QString::fromUtf8(C.Name), C.Matches, QStringLiteral(".jpg")),
                  QString::fromUtf8(C.Proposed))
            << C.Name;
}

// The name is split at its dot: "photo.png" fills the boxes with "photo" and "png". The cursor is
// at the start and nothing is selected. The mismatched extension box is tinted, and the proposal
// button accepts the dialog with "photo.jpg".
TEST(RenameDialog, NameAndExtensionInTwoBoxesAndTheCorrectionClosesWithOK)
{
    EnsureWidgetsApp();
    TFEditFilename D;
    D.Init(QStringLiteral("photo.png"), QStringLiteral(".jpg"));
    EXPECT_EQ(D.eFilename->text(), QStringLiteral("photo"));
    EXPECT_EQ(D.eExtension->text(), QStringLiteral("png"));
    EXPECT_EQ(D.eFilename->cursorPosition(), 0);
    EXPECT_FALSE(D.eFilename->hasSelectedText());
    EXPECT_FALSE(D.bExtension->isHidden());
    EXPECT_TRUE(D.bExtension->isEnabled());
    EXPECT_EQ(D.eExtension->palette().color(QPalette::Base), QColor(255, 179, 179));
    D.bExtension->click();
    EXPECT_EQ(D.result(), QDialog::Accepted);
    EXPECT_EQ(D.NewName(), QStringLiteral("photo.jpg"));

    // No proposal: the button stays hidden; Trim to nothing keeps the extension.
    TFEditFilename E;
    // "2016" is all digits, so Trim leaves an empty name box, yet NewName still gives the
    // extension.
    E.Init(QStringLiteral("2016.jpg"), QString());
    EXPECT_TRUE(E.bExtension->isHidden());
    EXPECT_FALSE(E.bExtension->isEnabled());
    E.bTrim->click();
    EXPECT_EQ(E.eFilename->text(), QString());
    EXPECT_EQ(E.NewName(), QStringLiteral(".jpg"));
    // A name without an extension gives an empty extension box and no dot.
    TFEditFilename F;
    // With no dot, NewName adds no separator to the name.
    F.Init(QStringLiteral("README"), QString());
    EXPECT_EQ(F.eExtension->text(), QString());
    EXPECT_EQ(F.NewName(), QStringLiteral("README"));
}
