/*
 * Backs the rename dialog and two helpers for it. TrimNamePrefix strips a leading run of digits
 * and separators, and ProposedExtension chooses the extension to offer when a file's name does not
 * fit its content. The dialog splits a file name at its last dot into two boxes. Init marks the
 * extension and arms "Correct Extension" when it is given a proposal, which the button later reads
 * back from its own tooltip. NewName joins the boxes again.
 */
#include "Form.Filename.Edit.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace {

// Characters that TrimNamePrefix removes, but only from the front; a name made only of them
// becomes empty.
const QString TrimChars = QStringLiteral(" _0123456789.,-!");
// Light red behind an extension that does not fit the content.
const QColor BadExtensionColor(255, 179, 179);

} // namespace

QString TrimNamePrefix(const QString& Name)
{
    int I = 0;
    // Stops at the first character outside the set, so "12. Beach 7" gives "Beach 7" and inner
    // digits stay.
    while (I < Name.size() && TrimChars.contains(Name[I]))
        ++I;
    return Name.mid(I);
}

QString ProposedExtension(const QString& Name, bool ExtensionMatches, const QString& FormatExt)
{
    // Split at the last dot: "a.tar.gz" has base "a.tar" and extension "gz"; without a dot the
    // whole name is the base.
    const int Dot = Name.lastIndexOf(QLatin1Char('.'));
    const QString Base = Dot < 0 ? Name : Name.left(Dot);
    const QString Ext = Dot < 0 ? QString() : Name.mid(Dot + 1);
    // A name that starts with its dot (".jpg", with an empty base) gets a proposal even when the
    // extension fits.
    if (!Base.isEmpty() && ExtensionMatches)
        return {};
    // There is nothing to propose when the content's format has no extension.
    if (FormatExt.isEmpty())
        return {};
    // Upper case only when the extension has a letter and no lower-case one: "JPG" turns ".png"
    // into ".PNG", while "Jpg" or "123" keep FormatExt as given.
    const bool Upper = !Ext.isEmpty() && Ext == Ext.toUpper() && Ext != Ext.toLower();
    return Upper ? FormatExt.toUpper() : FormatExt;
}

TFEditFilename::TFEditFilename(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("FEditFilename"));
    setWindowTitle(QStringLiteral("Rename File"));
    setMinimumWidth(320);

    // The style hint gives a monospaced font where Consolas is missing.
    QFont Mono(QStringLiteral("Consolas"));
    Mono.setStyleHint(QFont::Monospace);
    Mono.setPixelSize(12);

    auto* Group = new QGroupBox(QStringLiteral("Enter a new filename:"), this);
    eFilename = new QLineEdit(Group);
    eFilename->setObjectName(QStringLiteral("eFilename"));
    eFilename->setFont(Mono);
    eExtension = new QLineEdit(Group);
    eExtension->setObjectName(QStringLiteral("eExtension"));
    eExtension->setFont(Mono);
    eExtension->setMaximumWidth(80);
    auto* Row = new QHBoxLayout(Group);
    Row->addWidget(eFilename, 1);
    Row->addWidget(new QLabel(QStringLiteral("."), Group));
    Row->addWidget(eExtension);

    bExtension = new QPushButton(QStringLiteral("Correct Extension"), this);
    bExtension->setObjectName(QStringLiteral("bExtension"));
    // Hidden and disabled until Init receives a proposal.
    bExtension->setVisible(false);
    bExtension->setEnabled(false);
    bTrim = new QPushButton(QStringLiteral("Trim"), this);
    bTrim->setObjectName(QStringLiteral("bTrim"));
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(bExtension);
    Buttons->addWidget(bTrim);
    Buttons->addStretch(1);
    Buttons->addWidget(bOK);
    Buttons->addWidget(bCancel);
    auto* Main = new QVBoxLayout(this);
    Main->addWidget(Group);
    Main->addLayout(Buttons);

    connect(bExtension, &QPushButton::clicked, this, [this] { bExtensionClick(); });
    connect(bTrim, &QPushButton::clicked, this, [this] { bTrimClick(); });
    connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFEditFilename::Init(const QString& FileName, const QString& Proposed)
{
    const int Dot = FileName.lastIndexOf(QLatin1Char('.'));
    // Same last-dot split as ProposedExtension, so the boxes and the proposal agree on what the
    // extension is.
    eFilename->setText(Dot < 0 ? FileName : FileName.left(Dot));
    eExtension->setText(Dot < 0 ? QString() : FileName.mid(Dot + 1));
    eFilename->setCursorPosition(0);
    eFilename->deselect();
    eFilename->setFocus();
    if (!Proposed.isEmpty()) {
        QPalette P = eExtension->palette();
        P.setColor(QPalette::Base, BadExtensionColor);
        eExtension->setPalette(P);
        // The proposal is kept only in the tooltip; bExtensionClick reads it back from there.
        bExtension->setToolTip(Proposed);
        bExtension->setVisible(true);
        bExtension->setEnabled(true);
    }
}

void TFEditFilename::setVisible(bool Visible)
{
    // Taken before the base call changes isVisible; only a change from hidden to shown resets the
    // caret.
    const bool Showing = Visible && !isVisible();
    QDialog::setVisible(Visible);
    if (Showing) {
        eFilename->deselect();
        eFilename->setCursorPosition(0);
    }
}

QString TFEditFilename::NewName() const
{
    const QString Ext = eExtension->text();
    // An empty extension adds no dot, so "notes" stays "notes", not "notes.".
    return Ext.isEmpty() ? eFilename->text() : eFilename->text() + QLatin1Char('.') + Ext;
}

bool TFEditFilename::NothingBeforeExtension() const
{
    return eFilename->text().isEmpty() && !eExtension->text().isEmpty();
}

void TFEditFilename::bExtensionClick()
{
    // Accepts a proposal with or without its leading dot, because the extension box holds none.
    QString Ext = bExtension->toolTip();
    if (Ext.startsWith(QLatin1Char('.')))
        Ext.remove(0, 1);
    eExtension->setText(Ext);
    accept();
}

void TFEditFilename::bTrimClick() { eFilename->setText(TrimNamePrefix(eFilename->text())); }
