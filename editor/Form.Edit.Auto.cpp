/*
 * Builds the auto levels/contrast panel and runs its edit cycle. FormShow makes fresh level and
 * contrast operators and a copy of the working bitmap. Each button press then runs one operator on
 * the working bitmap in place, so presses stack, while Reset and Close restore the copy. FormClose
 * frees the operators and the copy, and the press handlers do nothing while their operator is
 * absent.
 */
#include "Form.Edit.Auto.h"

#include "Form.Editor.h"

#include <QGridLayout>
#include <QPushButton>

TFAutoLevels::TFAutoLevels(TFEditor& Owner, QWidget* Parent)
    : TFXForm(Owner, QStringLiteral("Auto Contrast/Levels"), Parent)
{
    setObjectName(QStringLiteral("FAutoLevels"));
    auto* G = new QGridLayout(this);
    auto Make = [this](const char* Name, const QString& Caption) {
        auto* S = new TLabeledScrollbar(Caption, this);
        S->setObjectName(QString::fromLatin1(Name));
        // The label's form first: the range and position then show the value in it.
        S->Multiplier = 0.01f;
        // Positions 0 to 999 at a multiplier of 0.01 show as 0 to 9.99 percent.
        S->FormatString = QStringLiteral("%f%%");
        S->SetRange(0, 999);
        S->SetPosition(0);
        S->SetSmallChange(1);
        S->SetLargeChange(10);
        return S;
    };
    sbShadows = Make("sbShadows", QStringLiteral("Shadows clip:"));
    sbHighlights = Make("sbHighlights", QStringLiteral("Highlights clip:"));
    bAutoContrast = new QPushButton(QStringLiteral("Auto Contrast"), this);
    bAutoLevels = new QPushButton(QStringLiteral("Auto Levels"), this);
    bReset = new QPushButton(QStringLiteral("Reset"), this);
    bAccept = new QPushButton(QStringLiteral("Accept"), this);
    bCancel = new QPushButton(QStringLiteral("Close"), this);
    bAccept->setDefault(true);
    G->addWidget(sbShadows, 0, 0);
    G->addWidget(sbHighlights, 1, 0);
    G->addWidget(bAutoContrast, 0, 1);
    G->addWidget(bAutoLevels, 1, 1);
    G->addWidget(bReset, 0, 2);
    G->addWidget(bAccept, 0, 3);
    G->addWidget(bCancel, 1, 3);
    G->setColumnStretch(0, 1);
    connect(bAutoLevels, &QPushButton::clicked, this, [this] { bAutoLevelsClick(); });
    connect(bAutoContrast, &QPushButton::clicked, this, [this] { bAutoContrastClick(); });
    connect(bReset, &QPushButton::clicked, this, [this] { bResetClick(); });
    connect(bAccept, &QPushButton::clicked, this, [this] { bAcceptClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
}

void TFAutoLevels::FormShow()
{
    Levels = std::make_unique<TgmLinearAutoLevel>();
    Contrast = std::make_unique<TgmLinearAutoContrast>();
    Backup = std::make_unique<TBitmap32>();
    // The image as the panel opened: the only way back, because every press changes the working
    // bitmap itself.
    Backup->Assign(Editor.GetWorkingBitmap());
}

void TFAutoLevels::bAutoLevelsClick()
{
    if (!Levels)
        return;
    // Position divided by 100 is the clip value, matching the label: position 150 passes 1.5,
    // shown as 1.5%.
    Levels->SetShadowsClip(float(sbShadows->Position()) / 100);
    Levels->SetHighlightsClip(float(sbHighlights->Position()) / 100);
    Levels->Execute(&Editor.GetWorkingBitmap());
    // Execute changed the working bitmap directly, so the view is redrawn from it.
    Editor.RefreshView();
}

void TFAutoLevels::bAutoContrastClick()
{
    if (!Contrast)
        return;
    Contrast->SetShadowsClip(float(sbShadows->Position()) / 100);
    Contrast->SetHighlightsClip(float(sbHighlights->Position()) / 100);
    Contrast->Execute(&Editor.GetWorkingBitmap());
    Editor.RefreshView();
}

void TFAutoLevels::bResetClick()
{
    // Restores the image as it was at FormShow, passing the editor's current Modified() along as
    // it stands.
    if (Backup)
        Editor.ApplyBitmap(Backup.get(), Editor.Modified());
}

void TFAutoLevels::bAcceptClick()
{
    // Accept only sets the flag, because the working bitmap already holds the result.
    Editor.SetModified(true);
    ClosePanel();
}

void TFAutoLevels::bCancelClick()
{
    // Close first undoes every press by restoring the backup.
    bResetClick();
    ClosePanel();
}

void TFAutoLevels::FormClose()
{
    // Freed on close; a press before the next FormShow then returns at its null check.
    Backup.reset();
    Levels.reset();
    Contrast.reset();
}
