/*
 * Drives one conflict run. Init takes the conflicting items and records which of them belonged to
 * the view. Next and ShowNext move Index to the next item still alive and load the existing file's
 * catalogue item as LeftItem. Answer carries out the user's choice through TFileOps and moves on
 * only when the file action succeeded. After Replace All, ShowNext replaces the remaining
 * conflicts itself and reports their failures together when the list ends. The file also builds
 * the information label and keeps the installed conflict prompt.
 */
#include "vdFilenameConflict.h"
#include "FileQueries.h"

#include "Form.Filename.Conflict.h"
#include "IPrompter.h"
#include "FileQueries.h"
#include "ImageFiles.h"
#include "TextHelpers.h"
#include "JpegSize.h"
#include "vdDatabase.h"
#include "vdFileOps.h"
#include "vdImageItem.h"
#include "vdFileOpsBatchScope.h"
#include "vdVireldo.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <utility>
#include <cmath>
#include <sys/stat.h>

namespace {

const QString NL = QStringLiteral("\n\r");

// Not owned; while it is null, FilenameConflictPrompt hands out the dialog.
IFilenameConflictPrompt* installedPrompt = nullptr;

bool Exists(const QString& Path) { return PathExists(Path); }

// Compares by pointer against the core's items, so an item the view freed is recognised without
// being touched.
bool InView(TVireldo& Core, const TImageItem* Item)
{
    const TOwnedItemView all = Core.AllItems();
    return std::find(all.begin(), all.end(), Item) != all.end();
}

// A UTC TDateTime in the user's short date and time format, local time.
QString DateText(TDateTime Utc)
{
    // The result is passed as milliseconds since the Unix epoch, so day 25569 is the epoch:
    // 25570.5 gives 1.5 days, which is 129600000 ms.
    const qint64 ms = qint64(std::llround((Utc - 25569.0) * 86400000.0));
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime(), QLocale::ShortFormat);
}

// Asks a new name for one side; empty when the user cancelled or kept the name (a name that
// cannot be used is told to the user through the core).
QString AskName(IPrompter& Prompter, TVireldo& Core, const QString& Current)
{
    // Preset to the current name, so the box opens showing it.
    QString answer = Current;
    if (!Prompter.InputQuery(QStringLiteral("Edit Filename"), QStringLiteral("Please enter a new filename:"), answer))
        return {};
    // An empty answer means nothing to do, so an empty or unchanged name is treated like a cancel.
    if (answer.isEmpty() || answer == Current)
        return {};
    // "." and ".." pass the character check, so they are refused separately.
    if (HasIllegalNameChars(answer) || answer == QLatin1String(".") || answer == QLatin1String("..")) {
        Core.Errors().ReportFailure(TError{
            QStringLiteral("Cannot rename; illegal characters in filename."), {}, QStringLiteral("Rename Failure")});
        return {};
    }
    return answer;
}

} // namespace

TFilenameConflict::TFilenameConflict(TFileOps& Ops) : ops_(Ops) {}

TFilenameConflict::~TFilenameConflict() = default;

bool TFilenameConflict::Init(const QString& Dest, std::vector<TImageItem*> List, bool Move)
{
    // Reset so that a run object can be started again.
    Done = false;
    if (List.empty() || Dest.isEmpty()) {
        Done = true;
        return false;
    }
    DestFolder = CatalogueFolder(Dest);
    Conflicts = std::move(List);
    // Kept parallel to Conflicts and indexed by Index.
    inView_.clear();
    for (TImageItem* item : Conflicts)
        inView_.push_back(InView(ops_.Core(), item));
    IsMove = Move;
    ReplaceAll = false;
    // -1 so that the first ShowNext's increment lands on item 0.
    Index = -1;
    return true;
}

bool TFilenameConflict::Next()
{
    LastResult = false;
    // When no conflict is left, Close sets Done, and the return value becomes false.
    if (!ShowNext())
        Close();
    return !Done;
}

QString TFilenameConflict::Caption() const
{
    // Index is zero-based: Index 0 of 3 conflicts shows "(1 of 3)".
    return (IsMove ? QStringLiteral("Move") : QStringLiteral("Copy")) +
           QStringLiteral(" Files - Filename Conflict (%1 of %2)").arg(Index + 1).arg(Conflicts.size());
}

bool TFilenameConflict::ShowNext()
{
    // Loops past items that are gone and past conflicts that Replace All handles unseen, and stops
    // at the first conflict to show or at the end.
    for (;;) {
        // Cleared on every pass, so a skipped or finished conflict leaves no stale left or right
        // item behind.
        LeftItem.reset();
        RightItem = nullptr;
        ++Index;
        // std::exchange empties the collected failures, so reaching the end again reports nothing
        // twice.
        if (Index < 0 || size_t(Index) >= Conflicts.size()) {
            // Replace All's failures, in one message.
            if (!unseenFailures_.empty())
                ops_.Core().Errors().ReportFailure(
                    CombinedFailure(std::exchange(unseenFailures_, {}),
                                    IsMove ? QStringLiteral("Move Failure") : QStringLiteral("Copy Failure"),
                                    IsMove ? QStringLiteral("moved") : QStringLiteral("copied")));
            return false;
        }
        TImageItem* item = Conflicts[size_t(Index)];
        // An item that left the view meanwhile (freed with it) is not touched.
        if (!item || (inView_[size_t(Index)] && !InView(ops_.Core(), item)))
            continue;
        RightItem = item;
        LeftName = RightItem->Name;
        LeftPath = DestFolder + LeftName;
        RightPath = CatalogueForm(RightItem->FileName);
        RightName = ExtractNamePart(RightPath);
        // Without a catalogue, LeftItem stays null and the existing file is treated as not
        // catalogued.
        if (TDatabaseManager* db = ops_.Core().Db.get()) {
            // An entry that cannot be read shows the file without its catalogue details.
            TResult<std::unique_ptr<TImageItem>> read = db->LoadImageItem(LeftPath, false);
            LeftItem.reset();
            if (read)
                LeftItem = std::move(read).Value();
            else
                ops_.Core().Errors().NoteError(read.Error());
        }
        // Stops with this conflict open and leaves it to the user.
        if (!ReplaceAll) {
            if (OnShow)
                OnShow();
            return true;
        }
        // Replace All: replaced unseen; a failure is told at the end and the run goes on.
        unseen_ = true;
        DoReplace();
        unseen_ = false;
    }
}

bool TFilenameConflict::DoReplace()
{
    if (!RightItem)
        return false;
    // An explicit scope closes whichever batch is open, so the items this replace removed leave
    // the view before the run continues.
    TFileOpsBatchScope batch(ops_.Core());
    LastResult = Report(ops_.ReplaceItem(*RightItem, LeftPath, LeftItem.get(), IsMove, true));
    return LastResult;
}

bool TFilenameConflict::Report(const TStatus& Done)
{
    // Done here is the parameter, which hides the member of the same name.
    if (!Done && unseen_)
        unseenFailures_.push_back(Done.Error());
    else if (!Done)
        ops_.Core().Errors().ReportFailure(Done.Error());
    return Done.Ok();
}

void TFilenameConflict::Close()
{
    Done = true;
    // With RightItem null, DoReplace and the rename and delete answers do nothing once the run is
    // closed.
    RightItem = nullptr;
}

void TFilenameConflict::Answer(TConflictAnswer A)
{
    if (Done)
        return;
    try {
        switch (A) {
        case TConflictAnswer::Replace:
        // ReplaceItem already sends the existing file to the trash, so deleting the left side is
        // the same as Replace. A failure keeps the conflict open.
        case TConflictAnswer::DeleteLeft:
            if (DoReplace())
                Next();
            break;
        case TConflictAnswer::ReplaceAll:
            // Set before this replace, so the conflicts that follow are replaced unseen inside
            // ShowNext once Next runs.
            ReplaceAll = true;
            if (DoReplace())
                Next();
            break;
        case TConflictAnswer::Skip:
            Next();
            break;
        case TConflictAnswer::SkipAll:
        case TConflictAnswer::Cancel:
            Close();
            break;
        case TConflictAnswer::DeleteRight:
            // The assignment inside the condition records the result of the delete for LastResult.
            if (RightItem && (LastResult = Report(ops_.DeleteItem(*RightItem, true))))
                Next();
            break;
        case TConflictAnswer::RenameLeft: {
            // Renaming the existing file frees LeftPath; the incoming file is then brought in
            // under that path.
            const QString answer = AskName(ops_.Prompter(), ops_.Core(), LeftName);
            if (answer.isEmpty() || !RightItem)
                break;
            {
                TFileOpsBatchScope batch(ops_.Core());
                // A catalogued existing file is renamed through its item, so its rows follow; an
                // uncatalogued one is renamed as a plain file.
                LastResult = Report(LeftItem ? ops_.RenameItem(*LeftItem, answer)
                                             : ops_.RenamePlainFile(LeftPath, DestFolder + answer));
                if (LastResult)
                    LastResult = Report(IsMove ? ops_.MoveItemTo(*RightItem, LeftPath)
                                               : ops_.CopyItem(*RightItem, LeftPath, true, true));
            }
            // Checked after the scope has closed, so the view is updated before the next conflict
            // is shown.
            if (LastResult)
                Next();
            break;
        }
        case TConflictAnswer::RenameRight: {
            const QString answer = AskName(ops_.Prompter(), ops_.Core(), RightName);
            if (answer.isEmpty() || !RightItem)
                break;
            const QString target = DestFolder + answer;
            // Checked here so the user gets a clear message instead of a failed move or copy.
            if (Exists(target)) {
                ops_.Core().Errors().ReportFailure(TError{
                    QStringLiteral("A file with this name already exists."), {}, QStringLiteral("Rename Failure")});
                break;
            }
            LastResult =
                Report(IsMove ? ops_.MoveItemTo(*RightItem, target) : ops_.CopyItem(*RightItem, target, true, true));
            if (LastResult)
                Next();
            break;
        }
        }
    } catch (const std::exception&) {
        // The catalogue could not be read: the conflict stays open.
        LastResult = false;
        TError e = TError::FromCurrentException();
        e.Caption = QStringLiteral("Filename Conflict");
        ops_.Core().Errors().ReportFailure(std::move(e));
    }
}

QString BuildConflictInfo(const TImageItem* Item, const QString& FileName, int Width, int Height)
{
    // With no "." in the name, lastIndexOf gives -1 and is clamped to 0, so the whole name is
    // compared and never matches: "a.JPG" gives ".jpg", "readme" gives "readme".
    const QString ext = FileName.mid(std::max<qsizetype>(FileName.lastIndexOf(QLatin1Char('.')), 0)).toLower();
    if ((Item && Item->Format == ifJPEG) || ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg")) {
        TPoint size{};
        // The header's size replaces the given Width and Height; if it cannot be read, the given
        // values stay.
        if (GetJpegSize(FileName, size)) {
            Width = size.X;
            Height = size.Y;
        }
    }
    const QString dimensions = QStringLiteral("%1 x %2").arg(Width).arg(Height);
    int64_t bytes = 0;
    TDateTime created = 0, modified = 0;
    QString text;
    if (GetFileSizeAndTimes(FileName, bytes, created, modified))
        text = FormatByteSize(bytes) + NL + dimensions + NL + DateText(modified) + NL;
    else
        text = QStringLiteral("Error getting image information") + NL + dimensions + NL;
    if (Item) {
        // A rating or colour of 0 is shown as none.
        text += Item->Rating ? QStringLiteral("Rating: %1, ").arg(Item->Rating) : QStringLiteral("No rating, ");
        text += Item->Color ? QStringLiteral("Color: %1").arg(Item->Color) : QStringLiteral("No color");
    } else {
        text += NL + QStringLiteral("Not in database");
    }
    return text;
}

IFilenameConflictPrompt& FilenameConflictPrompt()
{
    return installedPrompt ? *installedPrompt : DialogConflictPrompt();
}

void SetFilenameConflictPrompt(IFilenameConflictPrompt* P) { installedPrompt = P; }
