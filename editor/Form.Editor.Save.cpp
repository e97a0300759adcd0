// TFEditor's saving: the question on leaving a modified image, Save, Save As, quick save into a
// bookmarked folder, and the hand-off of every written file to the catalogue (through the host).
#include "Form.Editor.h"

#include "FileQueries.h"

#include "IPrompter.h"
#include "Seams.h"
#include "TBitmap32.h"
#include "ImageFiles.h"
#include "PhotoSaving.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

namespace {

const QString kSaveCaption = QStringLiteral("Save Image");
const QString kSaveFilter = QStringLiteral("All Files|*.*|PNG images|*.png|JPEG images|*.jpg;*.jpeg|BMP images|*.bmp");

QString NamePart(const QString& Path) { return Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1); }

// The extension with its dot ("" when the name has none).
QString ExtensionOf(const QString& Path)
{
    const QString Name = NamePart(Path);
    const int Dot = Name.lastIndexOf(QLatin1Char('.'));
    return Dot > 0 ? Name.mid(Dot) : QString();
}

QString ChangeExtension(const QString& Path, const QString& Ext)
{
    const QString Old = ExtensionOf(Path);
    return Path.left(Path.size() - Old.size()) + Ext;
}

// The Save As filter a file starts on, by its extension: 2 PNG, 3 JPEG, 4 BMP, else 1 (all files).
int SaveFilterIndex(const QString& FileName)
{
    const QString Ext = ExtensionOf(FileName).toLower();
    if (Ext == QLatin1String(".png"))
        return 2;
    if (Ext == QLatin1String(".jpg") || Ext == QLatin1String(".jpeg"))
        return 3;
    if (Ext == QLatin1String(".bmp"))
        return 4;
    return 1;
}

bool FileExists(const QString& Path)
{
    return PathExists(Path);
}

// The hourglass for the length of a save.
class TSaveCursor {
public:
    TSaveCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TSaveCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

bool TFEditor::QuerySaveChanges()
{
    if (!modified_)
        return true;
    switch (Prompter().MessageBox(kSaveCaption, QStringLiteral("Do you wish to save the changes made to this image?"),
                                  TMsgIcon::Question, mbYesNoCancel)) {
    case TMsgResult::Yes:
        return SaveAs();
    case TMsgResult::No:
        return true;
    default:
        return false;
    }
}

bool TFEditor::WriteFile(const QString& Target)
{
    TStatus Saved;
    TMetadataKept Kept;
    {
        TSaveCursor Wait;
        // Written to a temp file in the target's folder and renamed over the target, so a failure
        // leaves an existing file as it was. A photo keeps its camera data, colour profile and
        // tags where the format can hold them.
        Saved = SaveImageFileWithMetadata(WorkingBitmap, Target, sourceMetadata_, Kept);
    }
    const bool Ok = Saved.Ok();
    const QString Cause = Ok ? QString() : Saved.Error().FullText();
    if (Ok && Kept.ExifDropped)
        Prompter().MessageBox(kSaveCaption,
                              QStringLiteral("The image was saved as\r\n%1\r\n\r\nThe picture is complete, but the "
                                             "original's camera data (EXIF) could not be read and was left out.")
                                  .arg(Target),
                              TMsgIcon::Information, mbOK);
    if (!Ok) {
        // Nothing changes: the working image, its name and its modified state stay.
        QString Why = WorkingBitmap.Empty() ? QStringLiteral("There is no picture to save.")
                      : ImageTypeFromExt(Target) == 0 || ImageTypeFromExt(Target) == 3 || ImageTypeFromExt(Target) == 7
                          ? QStringLiteral("Pictures cannot be written in this file type.")
                      : !Cause.isEmpty() ? Cause
                                         : QStringLiteral("The folder may be missing or read-only, or the disk full.");
        Prompter().MessageBox(kSaveCaption,
                              QStringLiteral("The image could not be saved as\r\n%1\r\n\r\n%2").arg(Target, Why),
                              TMsgIcon::Error, mbOK);
    }
    return Ok;
}

void TFEditor::AfterSave(const QString& Target)
{
    FileName = Target;
    ImageFormat = ImageTypeFromExt(Target);
    const TStatus S = Host.FileSaved(Target, ImageFormat, WorkingBitmap.Width(), WorkingBitmap.Height());
    SetModified(false);
    if (!S.Ok()) {
        const TError& E = S.Error();
        Prompter().MessageBox(E.Caption.isEmpty() ? kSaveCaption : E.Caption, E.FullText(), TMsgIcon::Error, mbOK);
    }
}

bool TFEditor::SaveToFile(const QString& Target)
{
    if (Target.isEmpty())
        return false;
    if (FileExists(Target) &&
        Prompter().MessageBox(kSaveCaption, QStringLiteral("Are you sure you want to overwrite the current image?"),
                              TMsgIcon::Information, mbYesNoCancel) != TMsgResult::Yes)
        return false;
    if (!WriteFile(Target))
        return false;
    AfterSave(Target);
    return true;
}

bool TFEditor::SaveAs()
{
    QString Name = FileName;
    int Filter = SaveFilterIndex(FileName);
    if (!Prompter().SaveFileName(kSaveCaption, kSaveFilter, Name, Filter) || Name.isEmpty())
        return false;
    // A name without an extension takes the chosen filter's (PNG for "All Files").
    if (ExtensionOf(Name).isEmpty())
        Name += Filter == 3 ? QStringLiteral(".jpg") : Filter == 4 ? QStringLiteral(".bmp") : QStringLiteral(".png");
    // A doubled extension typed by hand (photo.jpg.png): the last one is dropped.
    const QString Stem = Name.left(Name.size() - ExtensionOf(Name).size());
    if (ImageTypeFromExt(Stem) != 0) {
        Name = Stem;
        if (FileExists(Name) &&
            Prompter().MessageBox(
                QStringLiteral("Confirm Overwrite"),
                QStringLiteral("%1 already exists.\r\nDo you want to replace it?").arg(NamePart(Name)),
                TMsgIcon::Warning, mbYesNo) != TMsgResult::Yes)
            return false;
    }
    if (!WriteFile(Name))
        return false;
    AfterSave(Name);
    return true;
}

void TFEditor::QuickSave(int Index)
{
    const std::vector<TQuickSaveFolder> Folders = Host.QuickSaveFolders();
    if (Index < 0 || Index >= int(Folders.size()))
        return;
    QString Folder = Folders[size_t(Index)].Path;
    if (Folder.isEmpty()) {
        SaveAs();
        return;
    }
    if (!Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    QString Target = Folder + NamePart(FileName);
    if (Actions.tbFileFmt_Orig->isChecked()) {
    } else if (Actions.tbFileFmt_PNG->isChecked()) {
        Target = ChangeExtension(Target, QStringLiteral(".png"));
    } else if (Actions.tbFileFmt_JPG->isChecked()) {
        Target = ChangeExtension(Target, QStringLiteral(".jpg"));
    } else if (Actions.tbFileFmt_BMP->isChecked()) {
        Target = ChangeExtension(Target, QStringLiteral(".bmp"));
    } else {
        SaveAs();
        return;
    }
    if (SaveToFile(Target))
        Prompter().MessageBox(QStringLiteral("Image Editor"), QStringLiteral("Saved ") + Target + QStringLiteral("."),
                              TMsgIcon::Information, mbOK);
}

void TFEditor::BuildQuickSaveMenu()
{
    for (QAction* A : SaveMenu->actions())
        if (A->data().toInt() >= 0 && !A->data().isNull()) {
            SaveMenu->removeAction(A);
            A->deleteLater();
        }
    const std::vector<TQuickSaveFolder> Folders = Host.QuickSaveFolders();
    QAction* Before = SaveMenu->actions().isEmpty() ? nullptr : SaveMenu->actions().first();
    for (int i = 0; i < int(Folders.size()); ++i) {
        auto* A = new QAction(Folders[size_t(i)].Name, SaveMenu);
        A->setData(i);
        A->setToolTip(Folders[size_t(i)].Path);
        connect(A, &QAction::triggered, this, [this, i] { QuickSave(i); });
        SaveMenu->insertAction(Before, A);
    }
}
