// The About box (build date, texts, acknowledgement rows and their links), the text-entry box's
// answer, and the wheel routed to the control under the pointer. Offscreen, no modal loops.
#include "Form.About.h"
#include "Form.Main.h"
#include "Form.Query.Text.h"
#include "MouseWheel.h"
#include "Seams.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "TestApp.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QAction>
#include <QTemporaryDir>
#include <QFontMetrics>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Counts days from 30 December 1899 to the given date, the day numbering PackedDateOfDays takes;
// day 0 and negative counts fall before 1980, so they give no packed date.
int64_t DaysOf(int Y, int M, int D) { return QDate(1899, 12, 30).daysTo(QDate(Y, M, D)); }

// The stamp's high 16 bits hold the date and its low 16 bits the time, as the cases show. 0x4975
// is 0100100 1011 10101: 36 years after 1980, month 11, day 21. 0x2BBB is 00101 011101 11011: hour
// 5, minute 29 and 27 two-second steps, or 54 seconds. A stamp with any field out of range is
// shown as "$" and its eight lower-case hex digits.
TEST(AboutBuildDate, FormatsPackedStamps)
{
    struct Case {
        uint32_t Stamp;
        const char* Text;
    };
    // 0xFF9F is 1111111 1100 11111, which gives 1980 + 127 = 2107, month 12, day 31. That is the
    // last date the seven year bits can hold, just as 0x0021 gives the first.
    const Case Cases[] = {
        {0x49752BBBu, "2016-11-21"},                                                          // 21 Nov 2016 05:29:54
        {0x00210000u, "1980-01-01"}, {0xFF9F0000u, "2107-12-31"}, {0x00000000u, "$00000000"}, // month 0
        {0x49800000u, "$49800000"},                                                           // month 12, day 0
        {0x49AE0000u, "$49ae0000"},                                                           // month 13
        {0x485E0000u, "$485e0000"},                                                           // 30 February
        {0x4975C000u, "$4975c000"},                                                           // hour 24
        {0x4975077Eu, "$4975077e"}, // minute 59 fine, seconds 60
        {0xFFFFFFFFu, "$ffffffff"},
    };
    // std::hex prints the failing stamp in the same hex form as the table.
    for (const Case& C : Cases)
        EXPECT_EQ(FormatBuildDate(C.Stamp), QString::fromLatin1(C.Text)) << std::hex << C.Stamp;
}

TEST(AboutBuildDate, DaysBecomePackedDates)
{
    // Only the date half is filled and the time bits stay zero, so 2016-11-21 gives 0x49750000,
    // the high half of the first stamp above.
    EXPECT_EQ(PackedDateOfDays(DaysOf(2016, 11, 21)), 0x49750000u);
    // A real leap day passes, while 30 February (0x485E0000) is refused.
    EXPECT_EQ(FormatBuildDate(PackedDateOfDays(DaysOf(2024, 2, 29))), QStringLiteral("2024-02-29"));
    EXPECT_EQ(FormatBuildDate(PackedDateOfDays(DaysOf(1980, 1, 1))), QStringLiteral("1980-01-01"));
    EXPECT_EQ(FormatBuildDate(PackedDateOfDays(DaysOf(2107, 12, 31))), QStringLiteral("2107-12-31"));
    // Outside the packed format's years there is no date to show.
    EXPECT_EQ(PackedDateOfDays(DaysOf(1979, 12, 31)), 0u);
    EXPECT_EQ(PackedDateOfDays(DaysOf(2108, 1, 1)), 0u);
    // Day 0 is 30 December 1899 itself, and -5 lies earlier still; both are before 1980.
    EXPECT_EQ(PackedDateOfDays(0), 0u);
    EXPECT_EQ(PackedDateOfDays(-5), 0u);
}

TEST(AboutBuildDate, ThisBuildHasADate)
{
    // The pattern fails on the "$" fallback, so a build stamp with bad fields stops the test here.
    const QString Text = FormatBuildDate(BuildStamp());
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$")).match(Text).hasMatch())
        << Text.toStdString();
    const QDate Built = QDate::fromString(Text, QStringLiteral("yyyy-MM-dd"));
    EXPECT_GE(Built, QDate(2024, 1, 1));
    // The upper bound allows one day past today.
    EXPECT_LE(Built, QDate::currentDate().addDays(1));
}

class AboutBox : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }

    // Index of the first acknowledgement row titled Title, or -1 when no row matches.
    int RowOf(const TFAbout& Box, const QString& Title)
    {
        const auto& Rows = Box.Acknowledgments();
        auto It = std::find_if(Rows.begin(), Rows.end(), [&](const TAcknowledgment& A) { return A.Title == Title; });
        return It == Rows.end() ? -1 : int(It - Rows.begin());
    }
};

TEST_F(AboutBox, ShowsVersionDateAndFeatures)
{
    TFAbout Box;
    Box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
    EXPECT_EQ(Box.lVersion->text(), QStringLiteral("VERSION 0.9.10"));
    EXPECT_EQ(Box.lBuildDate->text(), FormatBuildDate(BuildStamp()));
    const QStringList Lines = Box.lFeatures->text().split(QLatin1Char('\n'));
    // The features label splits into five lines: a heading, a blank line, the two features checked
    // below and a fifth line this test leaves unchecked.
    ASSERT_EQ(Lines.size(), 5);
    EXPECT_EQ(Lines[0], QStringLiteral("Compiled with features:"));
    EXPECT_TRUE(Lines[1].isEmpty());
    EXPECT_EQ(Lines[2], QStringLiteral("Auto detect modified files"));
    EXPECT_EQ(Lines[3], QStringLiteral("Regular expression plugin"));
    // Line breaks are plain "\n"; a "\r\n" break would have left a "\r" at the end of each split
    // line.
    EXPECT_FALSE(Box.lFeatures->text().contains(QLatin1Char('\r')));
    EXPECT_FALSE(Box.Label1->text().isEmpty());
}

TEST_F(AboutBox, ListsTheLibrariesOnce)
{
    TFAbout Box;
    Box.show();
    Box.FormShow(); // a second call changes nothing
    const auto& Rows = Box.Acknowledgments();
    // There are 23 rows, and the four without an author are the headers, at indexes 0, 3, 10 and
    // 21.
    ASSERT_EQ(Rows.size(), 23u);
    const int Headers =
        int(std::count_if(Rows.begin(), Rows.end(), [](const TAcknowledgment& A) { return A.Author.isEmpty(); }));
    EXPECT_EQ(Headers, 4);
    EXPECT_EQ(Rows[0].Title, QStringLiteral("Support"));
    EXPECT_EQ(Rows[3].Title, QStringLiteral("Graphics libraries"));
    EXPECT_EQ(Rows[10].Title, QStringLiteral("Additional components"));
    EXPECT_EQ(Rows[21].Title, QStringLiteral("Icons"));
    for (const char* Lib : {"Qt Core", "SQLite", "libjpeg-turbo", "libpng", "libtiff", "giflib", "libimagequant"})
        EXPECT_GE(RowOf(Box, QLatin1String(Lib)), 0) << Lib;
    // The box is sized to the list: one RowHeight per row, with a fixed width of 671.
    EXPECT_EQ(Box.height(), 23 * TFAbout::RowHeight);
    EXPECT_EQ(Box.width(), 671);

    // Header rows get their band, other rows stay white at the right edge.
    const QImage Shot = Box.AckBuf()->grab().toImage();
    // y 6 lies inside row 0, a header. RowHeight + 6 lies inside row 1, a library row. y equal to
    // RowHeight is the line drawn between rows 0 and 1.
    EXPECT_EQ(Shot.pixelColor(300, 6), QColor(240, 230, 194));
    EXPECT_EQ(Shot.pixelColor(300, TFAbout::RowHeight + 6), QColor(Qt::white));
    EXPECT_EQ(Shot.pixelColor(300, TFAbout::RowHeight), QColor(220, 220, 220)); // the row's line
}

TEST_F(AboutBox, EveryRowFitsItsColumns)
{
    TFAbout Box;
    Box.show();
    // Titles start at 8 and must end before the authors at 150; "by " and the author end within
    // the list's width, in the font the list is drawn with.
    const QFontMetrics M(Box.font());
    // Headers have no author and no columns to fit, so they are passed over.
    for (const TAcknowledgment& A : Box.Acknowledgments()) {
        if (A.Author.isEmpty())
            continue;
        // 8 and 150 are the x offsets of the title and author columns, and both checks measure in
        // the box's own font.
        EXPECT_LT(8 + M.horizontalAdvance(A.Title), 150) << A.Title.toStdString();
        EXPECT_LE(150 + M.horizontalAdvance(QStringLiteral("by ") + A.Author), Box.AckBuf()->width())
            << A.Author.toStdString();
    }
}

TEST_F(AboutBox, ClickOpensTheRowUnderThePointer)
{
    // Opens go to Desk while Seams lives, and Desk's Calls records each one as text.
    TFakeDesktop Desk;
    TScopedSeams Seams(nullptr, &Desk);
    TFAbout Box;
    // FormShow fills the list without showing the window, so the first part drives the hover and
    // click handlers directly.
    Box.FormShow();
    const int Png = RowOf(Box, QStringLiteral("libpng"));
    ASSERT_GE(Png, 0);

    // The offset of +3 puts the pointer inside libpng's row, just below its top line; the hand
    // cursor marks a row that has an address.
    Box.AckBufMouseMove(Png * TFAbout::RowHeight + 3);
    EXPECT_EQ(Box.AckBuf()->cursor().shape(), Qt::PointingHandCursor);
    Box.AckBufClick();
    ASSERT_EQ(Desk.Calls.size(), 1);
    EXPECT_EQ(Desk.Calls[0], QStringLiteral("url http://www.libpng.org/pub/png/libpng.html"));

    // A negative height keeps the row; a header or a row without address opens nothing.
    Box.AckBufMouseMove(-4);
    // After the move to -4 the hovered row is still libpng, so this click opens it a second time.
    Box.AckBufClick();
    EXPECT_EQ(Desk.Calls.size(), 2);
    // Each of these rows gets the arrow cursor, and clicking it adds nothing to Calls.
    for (int Row : {0, 1, 3}) {
        Box.AckBufMouseMove(Row * TFAbout::RowHeight);
        EXPECT_EQ(Box.AckBuf()->cursor().shape(), Qt::ArrowCursor) << Row;
        Box.AckBufClick();
    }
    EXPECT_EQ(Desk.Calls.size(), 2);

    // Below the last row nothing is chosen, even right after pointing at the last row.
    Box.AckBufMouseMove(22 * TFAbout::RowHeight + 1);
    // 22 * RowHeight + 1 lies inside the last row (index 22). The move to 23 * RowHeight + 1 must
    // clear that row rather than keep it, as the negative height did.
    Box.AckBufMouseMove(23 * TFAbout::RowHeight + 1);
    Box.AckBufClick();
    EXPECT_EQ(Desk.Calls.size(), 2);

    // A real click on the list goes the same way.
    Box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
    // x 20 lies in the title column, and y lies inside libpng's row.
    const QPoint At(20, Png * TFAbout::RowHeight + 5);
    // The move is sent first so that the hover sets the row the click then opens.
    QMouseEvent Move(QEvent::MouseMove, QPointF(At), Box.AckBuf()->mapToGlobal(QPointF(At)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(Box.AckBuf(), &Move);
    QTest::mouseClick(Box.AckBuf(), Qt::LeftButton, {}, At);
    ASSERT_EQ(Desk.Calls.size(), 3);
    EXPECT_EQ(Desk.Calls[2], Desk.Calls[0]);
}

class AboutTextEntry : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
};

TEST_F(AboutTextEntry, OkGivesTheEditedTextCancelGivesNothing)
{
    struct Case {
        bool Ok;
        bool ViaKey;
    };
    // There are three cases: OK by its button, Cancel by its button, and Escape, which rejects
    // like Cancel.
    for (Case C : {Case{true, false}, Case{false, false}, Case{false, true}}) {
        TFTextEntry Box;
        EXPECT_EQ(Box.windowTitle(), QStringLiteral("Text Entry"));
        Box.SetText(QStringLiteral("old"));
        // The second SetText replaces the first, so "old" must not reach the result.
        Box.SetText(QStringLiteral("SELECT *\nFROM Files"));
        Box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
        Box.Memo->setFocus();
        Box.Memo->moveCursor(QTextCursor::End);
        QTest::keyClick(Box.Memo, Qt::Key_Tab); // a tab goes into the text
        QTest::keyClicks(Box.Memo, QStringLiteral("x"));
        if (C.ViaKey)
            QTest::keyClick(&Box, Qt::Key_Escape);
        else
            (C.Ok ? Box.Button1 : Box.Button2)->click();
        // Every way closes the dialog.
        EXPECT_FALSE(Box.isVisible());
        EXPECT_EQ(Box.result(), C.Ok ? QDialog::Accepted : QDialog::Rejected);
        // ResultText gives the text only for an accepted result and an empty string otherwise; the
        // tab and "x" were typed after "Files".
        EXPECT_EQ(Box.ResultText(Box.result()), C.Ok ? QStringLiteral("SELECT *\nFROM Files\tx") : QString());
    }
}

TEST_F(AboutTextEntry, EnterInTheEditorIsANewLineNotOk)
{
    TFTextEntry Box;
    Box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
    // OK is the default button, yet Return typed in the editor must add a line break instead of
    // accepting.
    EXPECT_TRUE(Box.Button1->isDefault());
    Box.Memo->setFocus();
    QTest::keyClicks(Box.Memo, QStringLiteral("a"));
    QTest::keyClick(Box.Memo, Qt::Key_Return);
    QTest::keyClicks(Box.Memo, QStringLiteral("b"));
    EXPECT_TRUE(Box.isVisible());
    EXPECT_EQ(Box.Memo->toPlainText(), QStringLiteral("a\nb"));
    // A positive tab stop distance means tabs are given a width in the editor.
    EXPECT_GT(Box.Memo->tabStopDistance(), 0.0);
}

class AboutWheel : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // Two 150×150 lists of 200 items each, so both can scroll, are laid out side by side with
        // 200 pixels of empty space to their right.
        auto* Row = new QHBoxLayout(&Form);
        for (QListWidget** L : {&A, &B}) {
            *L = new QListWidget(&Form);
            for (int i = 0; i < 200; ++i)
                (*L)->addItem(QStringLiteral("Item %1").arg(i));
            (*L)->setFixedSize(150, 150);
            Row->addWidget(*L);
        }
        Row->addSpacing(200); // an empty part of the form
        Form.resize(600, 200);
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        Form.activateWindow();
        (void)QTest::qWaitForWindowActive(&Form);
        // A holds focus, so each test can tell the focused list apart from the one under the
        // pointer.
        A->setFocus();
        ASSERT_TRUE(A->hasFocus() || Form.focusWidget() == A);
    }

    QWheelEvent Turn(QPoint Global)
    {
        // A wheel turn of one notch down, an angle delta of -120 on the vertical axis, at global
        // position Global.
        return QWheelEvent(QPointF(), QPointF(Global), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
    }
    // The list's scroll bar value, which is 0 before any wheel turn.
    static int Pos(QListWidget* L) { return L->verticalScrollBar()->value(); }

    // Members are built in declaration order, so this initialiser makes the QApplication before
    // Form. SetUp runs only after the fixture is built, which is too late for Form.
    QApplication& App = TestApp(); // before any widget
    QWidget Form;
    QListWidget* A = nullptr;
    QListWidget* B = nullptr;
};

TEST_F(AboutWheel, GoesToTheUnfocusedListUnderThePointer)
{
    // The pointer is over B's centre while A holds focus.
    QWidget* Taker = RouteMouseWheel(&Form, Turn(B->mapToGlobal(B->rect().center())));
    ASSERT_NE(Taker, nullptr);
    // The taker may be B's viewport child rather than B itself.
    EXPECT_TRUE(Taker == B || Taker->parentWidget() == B);
    EXPECT_GT(Pos(B), 0);
    EXPECT_EQ(Pos(A), 0);
    // Routing the wheel leaves focus where it was.
    EXPECT_EQ(Form.focusWidget(), A);
}

TEST_F(AboutWheel, OverTheFocusedListOrNothingGoesToTheFocusedList)
{
    RouteMouseWheel(&Form, Turn(A->mapToGlobal(A->rect().center())));
    const int AfterOne = Pos(A);
    EXPECT_GT(AfterOne, 0);
    // (550, 100) lies in the spacing to the right of both lists, with no list under it.
    QWidget* Taker = RouteMouseWheel(&Form, Turn(Form.mapToGlobal(QPoint(550, 100))));
    EXPECT_EQ(Taker, A);
    EXPECT_GT(Pos(A), AfterOne);
    EXPECT_EQ(Pos(B), 0);
}

TEST_F(AboutWheel, DisabledListIsPassedOver)
{
    B->setEnabled(false);
    // With B disabled, a turn over it scrolls the focused A instead.
    RouteMouseWheel(&Form, Turn(B->mapToGlobal(B->rect().center())));
    EXPECT_EQ(Pos(B), 0);
    EXPECT_GT(Pos(A), 0);
}

TEST_F(AboutWheel, TheRouterTakesTheUsersWheel)
{
    // From here on the router sees the wheel events delivered inside Form.
    new TMouseWheelRouter(&Form);
    // As the window system delivers it: to the widget Qt finds, marked as the user's own.
    auto Deliver = [](QWidget* Receiver, QPoint Global) {
        QWheelEvent E(Receiver->mapFromGlobal(QPointF(Global)), QPointF(Global), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&E);
        qApp->notify(Receiver, &E); // sendEvent would clear the mark
    };
    const QPoint Empty = Form.mapToGlobal(QPoint(550, 100));
    Deliver(&Form, Empty); // an empty part of the form: the focused list scrolls
    const int AfterOne = Pos(A);
    EXPECT_GT(AfterOne, 0);
    // B's viewport is the widget Qt would deliver to. B scrolls, while A keeps its position and
    // focus.
    Deliver(B->viewport(), B->mapToGlobal(B->rect().center()));
    EXPECT_GT(Pos(B), 0);
    EXPECT_EQ(Pos(A), AfterOne);
    EXPECT_EQ(Form.focusWidget(), A);
}

TEST(AboutMainWindow, TheAboutItemIsEnabled)
{
    TestApp();
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    TFakePrompter Prompts;
    TFakeDesktop Desk;
    TScopedSeams Seams(&Prompts, &Desk);
    // Start carries only the program folder, and no Options.OptPath is set.
    TFMainStart Start;
    Start.ProgramDir = Tmp.path();
    TFMain Main(Start);
    QAction* About = Main.tbAbout;
    ASSERT_NE(About, nullptr);
    EXPECT_TRUE(About->isEnabled());
    EXPECT_EQ(About->text(), QStringLiteral("About Vireldo..."));
}

} // namespace
