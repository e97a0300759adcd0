// The button Enter presses in a message box: the safe one unless the caller names another that
// the box offers, the same in the Qt box the program shows and in the recording fake.
#include "TestApplication.h"
#include "IPrompter.h"
#include "TFakePrompter.h"
#include "TQtPrompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

QMessageBox::StandardButton QtButton(TMsgResult R)
{
    switch (R) {
    case TMsgResult::OK:
        return QMessageBox::Ok;
    case TMsgResult::Cancel:
        return QMessageBox::Cancel;
    case TMsgResult::Yes:
        return QMessageBox::Yes;
    case TMsgResult::No:
        return QMessageBox::No;
    case TMsgResult::Abort:
        return QMessageBox::Abort;
    case TMsgResult::Retry:
        return QMessageBox::Retry;
    case TMsgResult::Ignore:
        return QMessageBox::Ignore;
    }
    return QMessageBox::NoButton;
}

struct TDefaultCase {
    const char* Name;
    unsigned Buttons;
    std::optional<TMsgResult> Asked; // what the caller names
    TMsgResult Pressed;              // what Enter presses
};

class DefaultButton : public ::testing::TestWithParam<TDefaultCase> {};

} // namespace

TEST_P(DefaultButton, EnterPressesTheSafeButtonOrTheOneNamed)
{
    const TDefaultCase C = GetParam();
    TFakePrompter Fake;
    // An empty answer queue answers as closing the box does, not as Enter would.
    Fake.MessageAnswers = {TMsgResult::Retry};
    Fake.MessageBox("Caption", "Text", TMsgIcon::Warning, C.Buttons, C.Asked);
    ASSERT_EQ(Fake.Prompts.size(), 1u);
    EXPECT_EQ(Fake.Prompts[0].Default, C.Pressed);

    // The program's own box, made as the prompter makes it and never run.
    TestApp();
    const std::unique_ptr<QMessageBox> Box =
        MakeMessageBox("Caption", "Text", TMsgIcon::Warning, C.Buttons, C.Pressed, nullptr);
    ASSERT_NE(Box->defaultButton(), nullptr);
    EXPECT_EQ(Box->standardButton(Box->defaultButton()), QtButton(C.Pressed));
    EXPECT_TRUE(Box->windowFlags() & Qt::WindowStaysOnTopHint);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, DefaultButton,
    ::testing::Values(TDefaultCase{"YesNoCancel", mbYesNoCancel, std::nullopt, TMsgResult::Cancel},
                      TDefaultCase{"YesNo", mbYesNo, std::nullopt, TMsgResult::No},
                      TDefaultCase{"OkCancel", mbOKCancel, std::nullopt, TMsgResult::Cancel},
                      TDefaultCase{"Ok", mbOK, std::nullopt, TMsgResult::OK},
                      TDefaultCase{"NoButtonsShowOk", 0, std::nullopt, TMsgResult::OK},
                      TDefaultCase{"AbortRetryIgnore", mbAbortRetryIgnore, std::nullopt, TMsgResult::Abort},
                      TDefaultCase{"RetryCancel", mbRetryCancel, std::nullopt, TMsgResult::Cancel},
                      TDefaultCase{"NamedCancelOfThree", mbYesNoCancel, TMsgResult::Cancel, TMsgResult::Cancel},
                      TDefaultCase{"NamedYesKept", mbYesNo, TMsgResult::Yes, TMsgResult::Yes},
                      TDefaultCase{"NamedButNotOfferedIsSafe", mbYesNo, TMsgResult::OK, TMsgResult::No}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DefaultButton, SafeDefaultPrefersCancelThenNo)
{
    EXPECT_EQ(SafeDefault(mbYesNoCancel), TMsgResult::Cancel);
    EXPECT_EQ(SafeDefault(mbYes | mbNo), TMsgResult::No);
    EXPECT_EQ(SafeDefault(mbYes), TMsgResult::Yes);
    EXPECT_EQ(SafeDefault(mbOK | mbYes), TMsgResult::OK);
}
