/*
 * Collects the import options, asks for the other catalogue's file and runs the import
 * synchronously through the host's Import callback, writing progress lines to the memo as they
 * arrive. SetRunning locks the options and buttons for the run, and FormShow unlocks them again;
 * each showing of the dialog also clears the memo. Without an Import callback the button does
 * nothing. Imported hears whether the run succeeded before any message is shown, and a summary, or
 * the error, follows.
 */
#include "Form.Import.h"

#include "ErrorBox.h"
#include "FileQueries.h"
#include "IPrompter.h"
#include "Seams.h"
#include "vdError.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Creates a named check box with its initial state already set; the caller places it in a layout.
QCheckBox* Check(QWidget* Parent, const char* Name, const QString& Caption, bool Checked)
{
    auto* C = new QCheckBox(Caption, Parent);
    C->setObjectName(QString::fromLatin1(Name));
    C->setChecked(Checked);
    return C;
}

// At most this many skipped files are named in the closing message; the list shows them all.
constexpr int SkippedShown = 15;

} // namespace

TFImportXnView::TFImportXnView(TImportHost Host, QWidget* Parent) : QDialog(Parent), host_(std::move(Host))
{
    setObjectName(QStringLiteral("FImportXnView"));
    setWindowTitle(QStringLiteral("Import from XnViewMP"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    GroupBox1 = new QGroupBox(QStringLiteral("Options"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    cbBackup = Check(GroupBox1, "cbBackup", QStringLiteral("Backup current database"), false);
    cbBackup->setEnabled(false);
    cbExistingOnly =
        Check(GroupBox1, "cbExistingOnly", QStringLiteral("Import folders existing in current database only"), false);
    cbPreferXnView = Check(GroupBox1, "cbPreferXnView",
                           QStringLiteral("Use XnViewMP's values when Vireldo's values conflict"), false);
    auto* L1 = new QVBoxLayout(GroupBox1);
    for (QCheckBox* C : {cbBackup, cbExistingOnly, cbPreferXnView})
        L1->addWidget(C);

    GroupBox2 = new QGroupBox(QStringLiteral("What to import"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    cbImportRatings = Check(GroupBox2, "cbImportRatings", QStringLiteral("Ratings"), true);
    cbImportColors = Check(GroupBox2, "cbImportColors", QStringLiteral("Colors"), true);
    cbImportCats = Check(GroupBox2, "cbImportCats", QStringLiteral("Categories"), true);
    auto* L2 = new QHBoxLayout(GroupBox2);
    for (QCheckBox* C : {cbImportRatings, cbImportColors, cbImportCats})
        L2->addWidget(C);

    auto* GroupBox3 = new QGroupBox(QStringLiteral("Progress"), this);
    Memo1 = new QPlainTextEdit(GroupBox3);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* L3 = new QVBoxLayout(GroupBox3);
    L3->addWidget(Memo1);

    bImport = new QPushButton(QStringLiteral("Import"), this);
    bImport->setObjectName(QStringLiteral("bImport"));
    bImport->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    connect(bImport, &QPushButton::clicked, this, [this] { bImportClick(); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(bImport);
    Buttons->addWidget(bCancel);

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(GroupBox1);
    Layout->addWidget(GroupBox2);
    // Only the progress group takes the extra height when the dialog grows.
    Layout->addWidget(GroupBox3, 1);
    Layout->addLayout(Buttons);
    resize(460, 420);
}

// Only the starting path for the file prompt; the user may pick any other file.
QString TFImportXnView::DefaultCatalogue() { return QDir::homePath() + QStringLiteral("/.config/xnviewmp/XnView.db"); }

void TFImportXnView::showEvent(QShowEvent* Event)
{
    // Each showing starts unlocked with an empty memo, so a reopened dialog shows no lines from an
    // earlier run.
    FormShow(true);
    QDialog::showEvent(Event);
}

void TFImportXnView::FormShow(bool ClearMemo)
{
    SetRunning(false);
    if (ClearMemo)
        Memo1->clear();
}

void TFImportXnView::SetRunning(bool Running)
{
    // Options, Import and Cancel are locked and unlocked together, so none of them can change
    // during a run.
    GroupBox1->setEnabled(!Running);
    GroupBox2->setEnabled(!Running);
    bCancel->setEnabled(!Running);
    bImport->setEnabled(!Running);
}

void TFImportXnView::OnDatabaseProgress(const QString& Text)
{
    // Called inside the import's transaction: paint the line now, but let no other event run,
    // so nothing the user does meanwhile can be rolled back with the import.
    Memo1->appendPlainText(Text);
    Memo1->repaint();
}

void TFImportXnView::bImportClick()
{
    if (!host_.Import)
        return;
    // The warning is asked only when categories are to be imported and the host reports that some
    // exist; a missing HasCategories counts as none. Any answer but Yes stops before the file
    // prompt.
    if (cbImportCats->isChecked() && host_.HasCategories && host_.HasCategories()) {
        const TMsgResult R = Prompter().MessageBox(
            QStringLiteral("Warning"),
            QStringLiteral("This will remove current categories and replace them with ones from XnView's database!\n"
                           "Are you sure you want to continue?"),
            TMsgIcon::Warning, mbYesNo);
        if (R != TMsgResult::Yes)
            return;
    }
    QString FileName = DefaultCatalogue();
    // FileName goes in as the default path and comes back as the chosen file; a cancelled prompt
    // ends the click with nothing changed.
    if (!Prompter().OpenFileName(QStringLiteral("Open"), QStringLiteral("Databases|*.db|All Files|*.*"), FileName))
        return;
    // When IsFile rejects the chosen path, the click ends without a message.
    if (!IsFile(FileName))
        return;

    // The controls stay locked until Import returns, and progress reaches the memo through the
    // callback in the meantime.
    SetRunning(true);
    TImportOptions Options;
    Options.ExistingFoldersOnly = cbExistingOnly->isChecked();
    Options.PreferOther = cbPreferXnView->isChecked();
    Options.Ratings = cbImportRatings->isChecked();
    Options.Colors = cbImportColors->isChecked();
    Options.Categories = cbImportCats->isChecked();
    const TResult<TImportNotes> Done =
        host_.Import(FileName, Options, [this](const QString& Text) { OnDatabaseProgress(Text); });
    // Unlocks the controls but keeps the progress lines so they can still be read.
    FormShow(false);
    // Imported is told the outcome, failure included, before any message appears.
    if (host_.Imported)
        host_.Imported(Done.Ok());
    if (!Done) {
        // On failure the dialog stays open with its options unlocked, ready for another run.
        ShowError(Done.Error().Reworded(QStringLiteral("There was an error while attempting to import database!")));
        return;
    }
    const QStringList& Skipped = Done.Value().Skipped;
    const QStringList& CategoryNotes = Done.Value().CategoryNotes;
    QString Text = QStringLiteral("Database import finished.");
    // Example: 20 skipped files give the plural heading, the first 15 names and "... and 5 more".
    // A single file gets the singular heading with no count.
    if (!Skipped.isEmpty()) {
        Text += Skipped.size() == 1
                    ? QStringLiteral("\n\n1 file was left as it is because its size differs between the two "
                                     "catalogues (the file changed since one of them saw it):")
                    : QStringLiteral("\n\n%1 files were left as they are because their size differs between the two "
                                     "catalogues (the files changed since one of them saw them):")
                          .arg(Skipped.size());
        for (int I = 0; I < Skipped.size() && I < SkippedShown; ++I)
            Text += u'\n' + Skipped[I];
        if (Skipped.size() > SkippedShown)
            Text += QStringLiteral("\n... and %1 more").arg(Skipped.size() - SkippedShown);
    }
    // Category notes follow the same SkippedShown limit on the number of lines shown.
    if (!CategoryNotes.isEmpty()) {
        Text += QStringLiteral("\n\nThe category tree of the other catalogue had categories it could never show:");
        for (int I = 0; I < CategoryNotes.size() && I < SkippedShown; ++I)
            Text += u'\n' + CategoryNotes[I];
        if (CategoryNotes.size() > SkippedShown)
            Text += QStringLiteral("\n... and %1 more").arg(CategoryNotes.size() - SkippedShown);
    }
    // The dialog closes with accept only after the summary box has been shown.
    Prompter().MessageBox(QString(), Text, TMsgIcon::Information, mbOK);
    accept();
}
