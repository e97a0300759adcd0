/*
 * Builds a modal plain-text editor box and round-trips a text through it. Query creates the box on
 * the stack, fills it with SetText, runs exec and hands back ResultText for the result.
 */
#include "Form.Query.Text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFTextEntry::TFTextEntry(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Text Entry"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(503, 384);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    // If the named font is missing, the monospace style hint picks another fixed-width font.
    QFont F(QStringLiteral("Consolas"));
    F.setStyleHint(QFont::Monospace);
    F.setPixelSize(15);
    Memo->setFont(F);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab is typed into the text instead of moving focus to the buttons.
    Memo->setTabChangesFocus(false);
    // A tab stop every 14 dialog units; a dialog unit is a quarter of the average character width.
    Memo->setTabStopDistance(QFontMetricsF(Memo->font()).averageCharWidth() * 14.0 / 4.0);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(Button1);
    Buttons->addWidget(Button2);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Memo, 1);
    Layout->addLayout(Buttons);
}

void TFTextEntry::SetText(const QString& Text)
{
    Memo->clear();
    Memo->setPlainText(Text);
}

QString TFTextEntry::ResultText(int ModalResult) const
{
    // Any result but Accepted, including a close through the title bar, yields an empty string.
    return ModalResult == QDialog::Accepted ? Memo->toPlainText() : QString();
}

bool TFTextEntry::Query(QWidget* Owner, const QString& Caption, QString& Text)
{
    TFTextEntry Box(Owner);
    Box.setWindowTitle(Caption);
    Box.SetText(Text);
    const int Result = Box.exec();
    // Text is overwritten either way, so after Cancel the caller's text is gone.
    Text = Box.ResultText(Result);
    return Result == QDialog::Accepted;
}
