/*
 * Binds the script language's host functions to the image browser. Register, run once from the
 * constructor, adds the integer constants and one handler per declaration header to the host's
 * unit. Most handlers act on the current image in current_, chosen by GetImage or FetchImage or
 * else the focused item through Image(); StartRun resets it and the action queue before a run, and
 * ItemFreed drops it when its item goes away. File actions are queued by QueueAction and carried
 * out only by ProcessQueuedActions after the selection dialog confirms them, which also leaves
 * lastChecked_ for Dialog_SelectItems_GetSelected. SubDirectories lists folders breadth-first
 * through open folder descriptors, and the configuration handlers go through the running script's
 * TIniFile.
 */
#include "vdScriptApi.h"
#include "FileNameCodec.h"
#include "FileOperations.h"
#include "vdCatalogueEdits.h"
#include "vdInMemoryEdits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "IPrompter.h"
#include "ImageFiles.h"
#include "ScriptEngine.h"
#include "TIniFile.h"
#include "vdCategories.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdScriptFiles.h"
#include "vdScriptHost.h"
#include "vdVireldo.h"
#include "vdQueryViews.h"
#include "vdViewSort.h"

namespace {

using vscript::HostCall;

QString str(const HostCall& c, int i) { return QString::fromStdString(c.asString(i)); }
std::string std8(const QString& s) { return s.toStdString(); }
// An error as one line of a script's exception message: the message, then its cause.
std::string errorLine(const TError& e) { return std8(e.FullText().replace(QLatin1String("\n\n"), QLatin1String(": "))); }

std::vector<std::string> toStd(const QStringList& l)
{
    std::vector<std::string> out;
    out.reserve(size_t(l.size()));
    for (const QString& s : l)
        out.push_back(s.toStdString());
    return out;
}

// The integer constants, in the order the unit declares them.
constexpr std::pair<const char*, int> kConstants[] = {
    {"LIST_IMAGES", 0},
    {"LIST_VISIBLE", 1},
    {"LIST_TAGGED", 2},
    {"LIST_SELECTED", 3},
    {"LIST_VISIBLEORSELECTED", 4},
    {"IMGFLAG_VISIBLE", 0},
    {"IMGFLAG_TAGGED", 1},
    {"IMGFLAG_HIGHLIGHTED", 2},
    {"IMGFLAG_CATEGORIES", 3},
    {"IMGFLAG_ANIMATED", 4},
    {"IMGFLAG_CORRECTEXTENSION", 5},
    {"ID_OK", 1},
    {"ID_CANCEL", 2},
    {"ID_ABORT", 3},
    {"ID_RETRY", 4},
    {"ID_IGNORE", 5},
    {"ID_YES", 6},
    {"ID_NO", 7},
    {"MB_ICONERROR", 16},
    {"MB_ICONQUESTION", 32},
    {"MB_ICONWARNING", 48},
    {"MB_ICONINFORMATION", 64},
    {"MB_OK", 0},
    {"MB_OKCANCEL", 1},
    {"MB_ABORTRETRYIGNORE", 2},
    {"MB_YESNOCANCEL", 3},
    {"MB_YESNO", 4},
    {"MB_RETRYCANCEL", 5},
};

// The low four bits of a MessageBox kind choose the buttons and the high four bits the icon
// (iconOf): kind 36 is 32 + 4, giving Yes and No buttons with the question icon; a low nibble
// outside 1 to 5 gives a lone OK button.
unsigned buttonsOf(int kind)
{
    switch (kind & 0x0F) {
    case 1:
        return mbOKCancel;
    case 2:
        return mbAbort | mbRetry | mbIgnore;
    case 3:
        return mbYesNoCancel;
    case 4:
        return mbYesNo;
    case 5:
        return mbRetry | mbCancel;
    default:
        return mbOK;
    }
}

// Only the exact high-nibble values 16, 32, 48 and 64 pick an icon; 80 or any other value gives
// none.
TMsgIcon iconOf(int kind)
{
    switch (kind & 0xF0) {
    case 16:
        return TMsgIcon::Error;
    case 32:
        return TMsgIcon::Question;
    case 48:
        return TMsgIcon::Warning;
    case 64:
        return TMsgIcon::Information;
    default:
        return TMsgIcon::None;
    }
}

// Maps the prompter's answer back to the ID_ constants the script sees; a value outside the listed
// cases reads as ID_CANCEL (2).
int idOf(TMsgResult r)
{
    switch (r) {
    case TMsgResult::OK:
        return 1;
    case TMsgResult::Cancel:
        return 2;
    case TMsgResult::Abort:
        return 3;
    case TMsgResult::Retry:
        return 4;
    case TMsgResult::Ignore:
        return 5;
    case TMsgResult::Yes:
        return 6;
    case TMsgResult::No:
        return 7;
    }
    return 2;
}

// Drops trailing slashes and backslashes but keeps at least one character, so "/" stays "/" and
// "/pics//" becomes "/pics".
QString noSlash(QString s)
{
    while (s.size() > 1 && (s.endsWith(QLatin1Char('/')) || s.endsWith(QLatin1Char('\\'))))
        s.chop(1);
    return s;
}

} // namespace

TScriptApi::TScriptApi(TScriptHost& Host, TVireldo& Core, TScriptServices& Services)
    : host_(Host), core_(Core), services_(Services)
{
    Register();
}

TScriptApi::~TScriptApi() = default;

// Called before each run, so neither the image nor the queued actions of a previous run carry
// over.
void TScriptApi::StartRun()
{
    current_ = nullptr;
    queue_.clear();
}

// A null Item clears current_ whatever it pointed to, so current_ is not left pointing at a freed
// item.
void TScriptApi::ItemFreed(const TImageItem* Item)
{
    if (!Item || Item == current_)
        current_ = nullptr;
}

// Falls back to the focused item only while current_ is null; when nothing is focused it stays
// null and the next call asks again.
const TImageItem* TScriptApi::Image()
{
    if (!current_)
        current_ = core_.Selection().Focused();
    return current_;
}

// Kind 4 gives the selection when at least two items are selected, otherwise the visible items; a
// kind without a case gives an empty list.
std::vector<const TImageItem*> TScriptApi::List(int Kind) const
{
    switch (Kind) {
    case 0: {
        return core_.AllItems().Copy();
    }
    case 1:
        return core_.VisibleItems.Copy();
    case 3:
        return core_.Selection().Items().Copy();
    case 4:
        return core_.Selection().Items().size() >= 2 ? core_.Selection().Items().Copy() : core_.VisibleItems.Copy();
    default:
        return {};
    }
}

// A nonzero ImageID is matched by ID alone; ID 0 matches by full FileName instead. The first match
// in AllItems order is returned.
const TImageItem* TScriptApi::FindItem(int ImageID, const QString& FileName) const
{
    for (const TImageItem* I : core_.AllItems())
        if (ImageID != 0 ? I->ImageID == ImageID : I->FileName == FileName)
            return I;
    return nullptr;
}

// Walks from the tag up through ParentID, putting each label in front: tag 7 "Paris" under tag 3
// "Places" (ParentID -1) gives "Places\Paris". A missing or null entry ends the walk with the path
// built so far.
QString TScriptApi::CategoryPath(int TagID) const
{
    QString path;
    std::unordered_set<int> seen;
    int id = TagID;
    const TCategoryDict& dict = core_.TagByID();
    while (true) {
        const auto it = dict.find(id);
        // A parent chain that loops back is cut where it repeats.
        if (it == dict.end() || !it->second || !seen.insert(id).second)
            break;
        path = path.isEmpty() ? it->second->Label : it->second->Label + QLatin1Char('\\') + path;
        if (it->second->ParentID < 0)
            break;
        id = it->second->ParentID;
    }
    return path;
}

namespace {

// A folder kept open so that its subfolders are opened from it, one name at a time, instead of
// through their whole paths again (which made a deep tree quadratic).
class TOpenFolder {
public:
    // Takes ownership of Fd and counts itself in Open, so the caller can compare the live count
    // with kMaxOpenFolders; the destructor closes the descriptor and takes the count back.
    TOpenFolder(int Fd, int& Open) : fd_(Fd), open_(Open) { ++open_; }
    ~TOpenFolder()
    {
        ::close(fd_);
        --open_;
    }
    TOpenFolder(const TOpenFolder&) = delete;
    TOpenFolder& operator=(const TOpenFolder&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
    // Refers to the counter local to SubDirectories, which is declared before, and so outlives,
    // the lists that hold every TOpenFolder made there.
    int& open_;
};

// Folders held open at most; beyond that a level's folders are opened by their paths.
constexpr int kMaxOpenFolders = 256;

// Name is the decoded form used for sorting and output; Bytes keeps the raw name for openat and
// the path length check; Link marks a symbolic link whose target is a folder.
struct TSubFolder {
    QString Name;
    QByteArray Bytes;
    bool Link = false;
};

// The subfolders of the open folder Fd (links to folders too, marked), sorted by name.
std::vector<TSubFolder> ListSubFolders(int Fd)
{
    std::vector<TSubFolder> subs;
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // listed and the caller's Fd stays open for the openat calls that follow.
    const int listFd = ::dup(Fd);
    if (listFd < 0)
        return subs;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return subs;
    }
    while (const dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        // d_type can be DT_UNKNOWN on some file systems; then fstatat without following links
        // decides.
        bool isDir = e->d_type == DT_DIR;
        bool link = e->d_type == DT_LNK;
        struct stat st {};
        if (e->d_type == DT_UNKNOWN && ::fstatat(Fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            isDir = S_ISDIR(st.st_mode);
            link = S_ISLNK(st.st_mode);
        }
        // A link counts only when its target is a folder; it is kept, marked, so the caller lists
        // it but does not descend through it.
        if (link)
            isDir = ::fstatat(Fd, n, &st, 0) == 0 && S_ISDIR(st.st_mode);
        if (!isDir)
            continue;
        QString name = DecodeFileName(n);
        // Names that decode to blanks only are left out.
        if (name.trimmed().isEmpty())
            continue;
        subs.push_back({std::move(name), QByteArray(n), link});
    }
    ::closedir(dir);
    // Sorted by the decoded names in UTF-16 order, which is case-sensitive, so the output order
    // does not depend on readdir's order.
    std::sort(subs.begin(), subs.end(), [](const TSubFolder& a, const TSubFolder& b) { return a.Name < b.Name; });
    return subs;
}

} // namespace

// Walks breadth-first, one level at a time: Out gets each level's folders, each parent's children
// in sorted order, before the next level. An empty Path gives True and an empty list; folders that
// cannot be opened or stated are skipped silently. On False, Out is empty and Error names the path
// that is too long.
bool TScriptApi::SubDirectories(const QString& Path, bool Recursive, QStringList& Out, QString& Error)
{
    Out.clear();
    Error.clear();
    if (Path.isEmpty())
        return true;
    // A folder waiting to be opened: by Name from its held parent when Parent is set, otherwise by
    // its full Path.
    struct TPending {
        QString Path;
        qsizetype Bytes; // the path's length in the file system's encoding
        QByteArray Name;
        std::shared_ptr<TOpenFolder> Parent;
    };
    // Each folder once (a mount seen twice is not listed again), by device and inode.
    std::set<std::pair<dev_t, ino_t>> visited;
    // Counts the TOpenFolder objects alive, checked against kMaxOpenFolders before another
    // descriptor is held.
    int open = 0;
    const QString top = noSlash(Path);
    // The top folder is opened by path and may itself be a link; folders below it that are opened
    // from a held parent use O_NOFOLLOW.
    std::vector<TPending> level{{top, EncodeFileName(top).size(), QByteArray(), nullptr}};
    while (!level.empty()) {
        std::vector<TPending> next;
        for (TPending& dir : level) {
            const int fd = dir.Parent ? ::openat(dir.Parent->Fd(), dir.Name.constData(),
                                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                      : ::open(EncodeFileName(dir.Path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // Dropping the reference right after opening lets a parent's descriptor close as soon
            // as its last pending child has been opened, which keeps the open count low.
            dir.Parent.reset();
            if (fd < 0)
                continue;
            struct stat st {};
            // A device and inode met again, for example through a bind mount, is closed here, so
            // its subfolders are not listed a second time and a loop ends.
            if (::fstat(fd, &st) != 0 || !visited.insert({st.st_dev, st.st_ino}).second) {
                ::close(fd);
                continue;
            }
            const std::vector<TSubFolder> subs = ListSubFolders(fd);
            std::shared_ptr<TOpenFolder> held;
            // A descriptor is held for the next level only when recursing, when there are
            // subfolders and while under the limit; otherwise it closes now and its children are
            // reopened by full path.
            if (Recursive && !subs.empty() && open < kMaxOpenFolders)
                held = std::make_shared<TOpenFolder>(fd, open);
            else
                ::close(fd);
            for (const TSubFolder& sub : subs) {
                // Lengths are counted in encoded bytes, not characters: a 10-byte parent and a
                // 4-byte name give 10 + 1 + 4 = 15.
                const qsizetype bytes = dir.Bytes + 1 + sub.Bytes.size();
                const QString full = dir.Path + QLatin1Char('/') + sub.Name;
                // A longer path cannot be opened or passed on: an error, not a silently shorter list.
                if (bytes > kMaxPathBytes) {
                    Out.clear();
                    Error = QStringLiteral("The folder path is longer than the system allows (%1 bytes): %2...")
                                .arg(kMaxPathBytes)
                                .arg(full.left(120));
                    return false;
                }
                Out.append(full);
                // Links to folders are listed but never queued, so the walk does not leave the
                // tree through them.
                if (Recursive && !sub.Link)
                    next.push_back({full, bytes, sub.Bytes, held});
            }
        }
        if (!Recursive)
            break;
        // next becomes the level to walk, and the finished level goes out of scope with next at
        // the end of the loop.
        level.swap(next);
    }
    return true;
}

// Only the current image can be queued, and the checks are made now. Move and copy need a target
// other than the image's own folder, compared case-insensitively and without trailing slashes;
// rename needs a bare name that differs from the current one. Delete and save are queued without
// checks.
bool TScriptApi::QueueAction(int Kind, const QString& Target)
{
    const TImageItem* item = Image();
    if (!item)
        return false;
    if (Kind == qkMove || Kind == qkCopy) {
        if (Target.isEmpty())
            return false;
        if (noSlash(Target).compare(noSlash(item->GetFolder()), Qt::CaseInsensitive) == 0)
            return false;
    } else if (Kind == qkRename) {
        if (Target.isEmpty() || Target.contains(QLatin1Char('\\')) || Target.contains(QLatin1Char('/')) ||
            Target == item->Name)
            return false;
    }
    // The ID and path are stored instead of the item pointer, so the item can be looked up again
    // when the queue is processed.
    queue_.push_back({item->ImageID, item->FileName, Kind, Target});
    return true;
}

// Returns {-1} when there is nothing to do (an empty queue or nothing ticked), {-2} when the
// dialog is missing or cancelled, and otherwise the IDs of every ticked action in queue order,
// including those skipped below.
std::vector<int64_t> TScriptApi::ProcessQueuedActions()
{
    if (queue_.empty())
        return {-1};
    // The dialog gets the one kind that all actions share, or 0 when they are mixed.
    int kind = queue_.front().Kind;
    for (const TQueuedAction& a : queue_)
        if (a.Kind != kind)
            kind = 0;
    std::vector<TScriptSelectEntry> entries;
    for (const TQueuedAction& a : queue_) {
        const QString name = QFileInfo(a.FileName).fileName();
        switch (a.Kind) {
        case qkMove:
            entries.push_back({name, QStringLiteral("Move to: ") + a.Target, a.ImageID, a.FileName});
            break;
        case qkCopy:
            entries.push_back({name, QStringLiteral("Copy to: ") + a.Target, a.ImageID, a.FileName});
            break;
        case qkSave:
            entries.push_back({name, QStringLiteral("Save to: ") + a.Target, a.ImageID, a.FileName});
            break;
        case qkRename:
            // A rename shows the new name in the first column; the other kinds show the current
            // file name.
            entries.push_back({a.Target, QStringLiteral("Rename to: ") + a.Target, a.ImageID, a.FileName});
            break;
        // Every other kind, qkDelete among them, is shown as a deletion.
        default:
            entries.push_back({name, QStringLiteral("File will be deleted."), a.ImageID, a.FileName});
            break;
        }
    }
    // All entries start ticked; the dialog may untick some.
    std::vector<bool> checked(entries.size(), true);
    // Without the dialog nothing is carried out: an unconfirmed queue is a cancelled one.
    const bool ok = services_.SelectItems && services_.SelectItems(QString(), kind, entries, checked);
    // Kept even on cancel, so Dialog_SelectItems_GetSelected reports this dialog's ticks.
    lastChecked_ = checked;
    if (!ok) {
        queue_.clear();
        return {-2};
    }
    std::vector<TQueuedAction> todo;
    // The bound on checked covers a dialog that hands back fewer flags than entries.
    for (size_t i = 0; i < queue_.size(); ++i)
        if (i < checked.size() && checked[i])
            todo.push_back(queue_[i]);
    // Cleared before the actions run, so QueuedActionCount reads 0 from here on.
    queue_.clear();
    if (todo.empty())
        return {-1};
    std::vector<int64_t> ids;
    for (const TQueuedAction& a : todo) {
        // The ID is recorded before the action is tried, so skipped and unimplemented actions
        // still appear in the result.
        ids.push_back(a.ImageID);
        if (a.Kind == qkSave) {
            host_.AddOutput(QStringLiteral("Unimplemented: Save"));
            continue;
        }
        // An earlier action may have moved or deleted the image: it is looked up again and
        // skipped when it left the view.
        const TImageItem* item = FindItem(a.ImageID, a.FileName);
        if (!item) {
            host_.AddOutput(QStringLiteral("Skipped: %1 is no longer listed.").arg(a.FileName));
            continue;
        }
        if (services_.FileOp)
            services_.FileOp(*item, a.Kind, a.Target);
    }
    // Listeners are told once, after all actions, not once per file.
    if (services_.NotifyChanged)
        services_.NotifyChanged();
    return ids;
}

void TScriptApi::Register()
{
    auto& unit = host_.ApiUnit();
    // The constant values match the codes the handlers test: LIST_ kinds in List, IMGFLAG_ in
    // GetImageFlag, ID_ in idOf and MB_ in buttonsOf and iconOf.
    for (const auto& [name, value] : kConstants)
        unit.addConstant(name, value);
    auto fn = [this](const char* header, std::function<void(HostCall&)> h) { host_.AddFunction(header, std::move(h)); };
    auto notify = [this] {
        if (services_.NotifyChanged)
            services_.NotifyChanged();
    };

    // View and navigation.
    fn("procedure Execute(Cmd : String)", [this](HostCall& c) {
        // An empty command is ignored; without an Execute service every call does nothing.
        if (!c.asString(0).empty() && services_.Execute)
            services_.Execute(str(c, 0));
    });
    fn("procedure Changed", [notify](HostCall&) { notify(); });
    fn("procedure Refresh", [this](HostCall&) { core_.Grid().Redraw(); });
    fn("procedure BrowseTo(Path : String)", [this](HostCall& c) {
        if (services_.BrowseTo)
            services_.BrowseTo(str(c, 0));
    });
    fn("procedure Search(Query : String)", [this](HostCall& c) {
        if (!services_.BuildImageQuery)
            return;
        QString sql = services_.BuildImageQuery(str(c, 0));
        // Backslashes in the built query become line breaks before it runs; an empty query shows
        // nothing.
        sql.replace(QLatin1Char('\\'), QLatin1Char('\n'));
        if (sql.isEmpty())
            return;
        // A refusal (the view is loading) has nothing to say; a failure ends the script with its cause.
        if (TStatus shown = core_.Queries().ShowQueryResults(sql, true, true); !shown && !shown.Error().FullText().isEmpty())
            c.raise(std8(shown.Error().FullText().replace(QLatin1String("\n\n"), QLatin1String(": "))));
    });
    fn("procedure SelectItem(Index : Integer; ClearSelection : Boolean = True)",
       [this](HostCall& c) { core_.Selection().SelectIndex(int(c.asInt(0)), c.asBool(1), false); });
    fn("procedure SelectItemByID(ID : Integer)", [this](HostCall& c) { core_.Selection().SelectByID(int(c.asInt(0)), true); });
    fn("procedure SelectAll", [this](HostCall&) {
        if (services_.SelectAll)
            services_.SelectAll();
    });
    fn("procedure BrowseItems(Step : Integer)",
       [this](HostCall& c) { core_.Selection().MoveFocus(int(c.asInt(0)), true, false, false); });
    // -1, the default, calls Sort() with no mode given; any other value is handed to SetSortMode.
    fn("procedure Sort(SortMode : Integer = -1)", [this](HostCall& c) {
        if (c.asInt(0) == -1)
            core_.Sorting().Sort();
        else
            core_.Sorting().SetSortMode(int(c.asInt(0)), false, false);
    });
    fn("procedure SetFullScreen(FullScreen : Boolean)", [this](HostCall& c) {
        if (c.asBool(0)) {
            if (services_.OpenViewer)
                services_.OpenViewer();
        } else {
            core_.LeaveViewerMode();
        }
    });
    fn("function IsFullscreen : Boolean", [this](HostCall& c) { c.returnBool(core_.ViewerMode); });
    fn("function IsEditing : Boolean",
       [this](HostCall& c) { c.returnBool(services_.IsEditing && services_.IsEditing()); });
    fn("function IsViewMixed : Boolean", [this](HostCall& c) { c.returnBool(core_.OpenFolder().MixedFolders()); });
    fn("function IsViewFiltered : Boolean", [this](HostCall& c) { c.returnBool(core_.Filters().IsFiltered()); });

    // The current image.
    auto fetch = [this](TResult<std::unique_ptr<TImageItem>> read, HostCall& c) {
        // A catalogue that cannot be read stops the script with its cause.
        if (!read) {
            c.raise(std8(read.Error().FullText().replace(QLatin1String("\n\n"), QLatin1String(": "))));
            return;
        }
        // A successful read that found no image gives False and leaves current_ unchanged.
        std::unique_ptr<TImageItem> item = std::move(read).Value();
        if (!item) {
            c.returnBool(false);
            return;
        }
        // Listed among all items but not shown: the grid and the visible list stay as they were.
        const TImageItem* raw = item.get();
        // The raw pointer is taken before the item moves into ViewItems, which then holds it;
        // current_ points at it from here on.
        core_.ViewItems().AddHiddenItem(std::move(item));
        current_ = raw;
        c.returnBool(true);
    };
    // Without a database both overloads read as finding nothing and return False.
    fn("function FetchImage(const Filename : String) : Boolean",
       [this, fetch](HostCall& c) { fetch(core_.Db ? core_.Db->LoadImageItem(str(c, 0), false) : TResult<std::unique_ptr<TImageItem>>(nullptr), c);
       });
    fn("function FetchImage(const ID : Integer) : Boolean", [this, fetch](HostCall& c) {
        fetch(core_.Db ? core_.Db->LoadImageItemByID(int(c.asInt(0)), true) : TResult<std::unique_ptr<TImageItem>>(nullptr),
              c);
    });
    // A negative Index takes the focused item; otherwise Index is looked up in the list of kind
    // Kind. An index past the end leaves current_ null, so later getters go through Image() to the
    // focused image.
    fn("function GetImage(Index : Integer = -1; Kind : Integer = 0) : Boolean", [this](HostCall& c) {
        const int64_t index = c.asInt(0);
        if (index < 0) {
            current_ = core_.Selection().Focused();
        } else {
            const auto list = List(int(c.asInt(1)));
            current_ = size_t(index) < list.size() ? list[size_t(index)] : nullptr;
        }
        c.returnBool(current_ != nullptr);
    });
    // Each getter returns 0 when there is no current image.
    auto intOf = [this](const char* header, std::function<int64_t(const TImageItem&)> get) {
        host_.AddFunction(header, [this, get](HostCall& c) {
            const TImageItem* i = Image();
            c.returnInt(i ? get(*i) : 0);
        });
    };
    intOf("function GetImageID : Integer", [](const TImageItem& i) { return i.ImageID; });
    intOf("function GetImageFolderID : Integer", [](const TImageItem& i) { return i.FolderID; });
    intOf("function GetImageWidth : Integer", [](const TImageItem& i) { return i.Width; });
    intOf("function GetImageHeight : Integer", [](const TImageItem& i) { return i.Height; });
    intOf("function GetImageRating : Integer", [](const TImageItem& i) { return i.Rating; });
    intOf("function GetImageColor : Integer", [](const TImageItem& i) { return i.Color; });
    fn("function GetImagePath : String", [this](HostCall& c) {
        const TImageItem* i = Image();
        c.returnString(i ? std8(i->FileName) : std::string());
    });
    fn("function GetImageFilename : String", [this](HostCall& c) {
        const TImageItem* i = Image();
        c.returnString(i ? std8(i->Name) : std::string());
    });
    // Ratings and colour labels outside 0..5 are refused: the catalogue and the painter know no others.
    fn("procedure SetImageRating(Value : Integer)", [this](HostCall& c) {
        if (const TImageItem* i = Image(); i && c.asInt(0) >= 0 && c.asInt(0) <= 5)
            core_.InMemory().SetItemMark(*i, TItemMark::Rating, int(c.asInt(0)));
    });
    fn("procedure SetImageColor(Value : Integer)", [this](HostCall& c) {
        if (const TImageItem* i = Image(); i && c.asInt(0) >= 0 && c.asInt(0) <= 5)
            core_.InMemory().SetItemMark(*i, TItemMark::Color, int(c.asInt(0)));
    });
    // Flag numbers follow the IMGFLAG_ constants; an unknown flag, or no image, reads as False.
    fn("function GetImageFlag(Flag : Integer) : Boolean", [this](HostCall& c) {
        const TImageItem* i = Image();
        bool v = false;
        if (i) {
            switch (c.asInt(0)) {
            case 0:
                v = i->MatchesNameFilter;
                break;
            case 1:
                v = i->Tagged;
                break;
            case 2:
                v = i->Highlighted;
                break;
            case 3:
                v = i->HasCategories;
                break;
            case 4:
                v = i->Animated;
                break;
            case 5:
                v = i->ExtensionMatches;
                break;
            default:
                break;
            }
        }
        c.returnBool(v);
    });
    fn("procedure SetImageFlag(Flag : Integer; Value : Boolean)", [this](HostCall& c) {
        const TImageItem* i = Image();
        if (!i)
            return;
        static constexpr TItemMark marks[] = {TItemMark::NameFilter, TItemMark::Tagged, TItemMark::Highlighted};
        const int64_t flag = c.asInt(0);
        // marks is indexed by Flag, so only flags 0 to 2 (visible, tagged, highlighted) can be
        // set; any other flag only redraws the grid.
        if (flag >= 0 && flag <= 2)
            core_.InMemory().SetItemMark(*i, marks[flag], c.asBool(1) ? 1 : 0);
        else
            core_.Grid().Redraw();
    });
    fn("function GetImageFormat : String", [this](HostCall& c) {
        const TImageItem* i = Image();
        QString ext;
        if (i && i->Format != ifUnknown)
            ImageTypeToExt(i->Format, ext);
        // The script gets the extension without a leading dot, and an empty string for an unknown
        // format.
        if (ext.startsWith(QLatin1Char('.')))
            ext.remove(0, 1);
        c.returnString(std8(ext));
    });

    // Categories of the current image.
    // A list that cannot be read ends the script with its cause.
    auto loadTags = [this](const TImageItem& i, HostCall& c) {
        if (TStatus read = core_.CatalogueEdits().ReadCategories(i); !read)
            c.raise(std8(read.Error().FullText().replace(QLatin1String("\n\n"), QLatin1String(": "))));
    };
    // loadTags fills the item's categories first. With GetIDs each entry is "id=path" in the
    // item's own order, such as "12=Places\Paris"; without it, only paths, sorted
    // case-insensitively.
    fn("function GetCategories(GetIDs : Boolean = False) : array of String", [this, loadTags](HostCall& c) {
        const TImageItem* i = Image();
        QStringList out;
        if (i) {
            loadTags(*i, c);
            if (i->Categories)
                for (int id : *i->Categories) {
                    const QString p = CategoryPath(id);
                    out.append(c.asBool(0) ? QString::number(id) + QLatin1Char('=') + p : p);
                }
            if (!c.asBool(0))
                out.sort(Qt::CaseInsensitive);
        }
        c.returnStringArray(toStd(out));
    });
    fn("function InCategory(Name : String; AnyLevel : Boolean = False) : Boolean", [this, loadTags](HostCall& c) {
        const TImageItem* i = Image();
        bool found = false;
        if (i) {
            loadTags(*i, c);
            const QString name = str(c, 0);
            if (i->Categories)
                for (int id : *i->Categories) {
                    const auto it = core_.TagByID().find(id);
                    // Only each category's own label is compared, case-insensitively, not its full
                    // path; a match on any of the image's categories gives True.
                    if (it != core_.TagByID().end() && it->second &&
                        it->second->Label.compare(name, Qt::CaseInsensitive) == 0)
                        found = true;
                }
        }
        c.returnBool(found);
    });
    // -1 means no current image; 0 means an image without categories.
    fn("function CategoryCount : Integer", [this, loadTags](HostCall& c) {
        const TImageItem* i = Image();
        if (!i) {
            c.returnInt(-1);
            return;
        }
        loadTags(*i, c);
        c.returnInt(i->Categories ? int64_t(i->Categories->size()) : 0);
    });

    // Lists.
    fn("function InList(List : Integer = 1) : Boolean", [this](HostCall& c) {
        // List 1, the visible items, is the default.
        const TImageItem* i = Image();
        const auto list = List(int(c.asInt(0)));
        c.returnBool(i && std::find(list.begin(), list.end(), i) != list.end());
    });
    fn("function GetListCount(List : Integer = 1) : Integer",
       [this](HostCall& c) { c.returnInt(int64_t(List(int(c.asInt(0))).size())); });
    fn("procedure ClearVisible", [this](HostCall&) { core_.InMemory().ClearVisible(); });
    fn("procedure ClearAll", [this](HostCall&) {
        // current_ is dropped before the items are cleared, so it is not left pointing at one of
        // them.
        current_ = nullptr;
        core_.Clear();
    });
    fn("procedure CommitVisible", [this, notify](HostCall&) {
        core_.InMemory().CommitVisible();
        notify();
    });
    fn("procedure SetVisible(Show : Boolean = True)", [this](HostCall& c) {
        if (const TImageItem* i = Image())
            core_.InMemory().SetItemVisible(*i, c.asBool(0));
    });

    // Output and dialogs.
    fn("procedure WriteLn(Text : String = '')", [this](HostCall& c) { host_.AddLine(str(c, 0)); });
    fn("function MessageBox(Kind : Integer; Caption : String; Text : String) : Integer", [this](HostCall& c) {
        // Without a prompter the box counts as cancelled: ID_CANCEL (2).
        if (!services_.Prompter) {
            c.returnInt(2);
            return;
        }
        const int kind = int(c.asInt(0));
        c.returnInt(idOf(services_.Prompter->MessageBox(str(c, 1), str(c, 2), iconOf(kind), buttonsOf(kind))));
    });
    fn("function SelectDirectory(Caption : String; Root : String; var Path : String) : Boolean", [this](HostCall& c) {
        // A start folder that does not exist is replaced by none; Path is written back only when a
        // folder was chosen.
        QString start = str(c, 2);
        if (!QFileInfo(start).isDir())
            start.clear();
        QString chosen;
        const bool ok = services_.Prompter && services_.Prompter->SelectFolderIn(str(c, 0), str(c, 1), start, chosen);
        if (ok)
            c.setString(2, std8(chosen));
        c.returnBool(ok);
    });
    fn("function Dialog_SelectItems(Title : String; Items : array of String) : Boolean", [this](HostCall& c) {
        std::vector<TScriptSelectEntry> entries;
        for (const std::string& s : c.asStringArray(1)) {
            const QString e = QString::fromStdString(s);
            // The list ends at its first empty string. "Name|Detail" splits at the first bar into
            // two columns; a bar at index 0, or no bar, keeps the whole string as the name.
            if (e.isEmpty())
                break;
            const int bar = e.indexOf(QLatin1Char('|'));
            if (bar >= 1)
                entries.push_back({e.left(bar), e.mid(bar + 1), 0, QString()});
            else
                entries.push_back({e, QString(), 0, QString()});
        }
        std::vector<bool> checked(entries.size(), true);
        const bool ok = services_.SelectItems && services_.SelectItems(str(c, 0), 0, entries, checked);
        // Remembered for Dialog_SelectItems_GetSelected, which reports these flags until the next
        // dialog, a ProcessQueuedActions one included.
        lastChecked_ = checked;
        c.returnBool(ok);
    });
    fn("function Dialog_SelectItems_GetSelected : array of Integer", [this](HostCall& c) {
        std::vector<int64_t> out;
        // Indices are positions in the last dialog's entry list, counted from 0.
        for (size_t i = 0; i < lastChecked_.size(); ++i)
            if (lastChecked_[i])
                out.push_back(int64_t(i));
        c.returnIntArray(out);
    });
    fn("function GetSubDirectories(Path : String; Recursive : Boolean = False) : array of String",
       [](HostCall& c) {
           QStringList found;
           QString error;
           // A path too long for the system ends the script with SubDirectories' message instead
           // of returning a partial list.
           if (!SubDirectories(str(c, 0), c.asBool(1), found, error))
               c.raise(error.toStdString());
           c.returnStringArray(toStd(found));
       });

    // Queued file actions.
    fn("function QueueImageCopy(Filename : String) : Boolean",
       [this](HostCall& c) { c.returnBool(QueueAction(qkCopy, str(c, 0))); });
    fn("function QueueImageMove(Filename : String) : Boolean",
       [this](HostCall& c) { c.returnBool(QueueAction(qkMove, str(c, 0))); });
    fn("function QueueImageRename(Filename : String) : Boolean",
       [this](HostCall& c) { c.returnBool(QueueAction(qkRename, str(c, 0))); });
    fn("function QueueImageDelete : Boolean", [this](HostCall& c) { c.returnBool(QueueAction(qkDelete, QString())); });
    fn("function QueueImageSave(Filename : String) : Boolean",
       [this](HostCall& c) { c.returnBool(QueueAction(qkSave, str(c, 0))); });
    fn("function ProcessQueuedActions(Confirm : Boolean = True) : array of Integer",
       [this](HostCall& c) { c.returnIntArray(ProcessQueuedActions()); });
    // Counts the actions queued since the run started or since the last ProcessQueuedActions.
    fn("function QueuedActionCount : Integer", [this](HostCall& c) { c.returnInt(int64_t(queue_.size())); });

    // Configuration and string files.
    auto ini = [this](HostCall& c) -> TIniFile& {
        // Resolves the running script's TIniFile for the Config handlers, opening the script's own
        // file on first use.
        TScript* s = host_.CurrentScript;
        if (!s)
            c.raise("No script is running");
        // The script's own file when it named none (a refused name leaves no file open).
        if (!s->ConfigIni) {
            TStatus opened;
            s->ConfigLoad(QString(), &opened);
            if (!opened)
                c.raise(errorLine(opened.Error()));
        }
        if (!s->ConfigIni)
            c.raise("The configuration file cannot be opened");
        return *s->ConfigIni;
    };
    fn("function ConfigLoad(Filename : String = '') : Boolean", [this](HostCall& c) {
        TStatus opened;
        // With no running script nothing is opened and False is returned; a name that ConfigLoad
        // refuses also gives False without an error, since only a read failure sets the status.
        const bool existed = host_.CurrentScript && host_.CurrentScript->ConfigLoad(str(c, 0), &opened);
        if (!opened)
            c.raise(errorLine(opened.Error()));
        c.returnBool(existed);
    });
    fn("function ConfigReadSection(Section : String; WantKeys : Boolean = True) : array of String", [ini](HostCall& c) {
        QStringList lines = ini(c).ReadSectionLines(str(c, 0));
        // With WantKeys false, lines starting with ';' are dropped and each other line is cut to
        // what follows its first '=': "size=10" gives "10", while a line without '=' stays whole.
        if (!c.asBool(1)) {
            QStringList values;
            for (const QString& l : lines) {
                if (l.trimmed().startsWith(QLatin1Char(';')))
                    continue;
                const int eq = l.indexOf(QLatin1Char('='));
                values.append(eq >= 0 ? l.mid(eq + 1) : l);
            }
            lines = values;
        }
        c.returnStringArray(toStd(lines));
    });
    fn("function ConfigReadString(Section : String; Key : String; Default : String = '') : String",
       [ini](HostCall& c) { c.returnString(std8(ini(c).ReadString(str(c, 0), str(c, 1), str(c, 2)))); });
    fn("procedure ConfigWriteString(Section : String; Key : String; Value : String)", [ini](HostCall& c) {
        // Each value goes to the file at once; a failed write ends the script.
        TIniFile& file = ini(c);
        if (!file.WriteString(str(c, 0), str(c, 1), str(c, 2)))
            c.raise("The configuration value cannot be written: ");
        // What took the file's place since it was read is not written over.
        if (const TStatus writable = CheckWritableFile(file.FileName()); !writable)
            c.raise(errorLine(writable.Error()));
        if (const TStatus saved = file.UpdateFile(); !saved)
            c.raise("The configuration value cannot be written: " + saved.Error().Message.toStdString());
    });
    fn("procedure ConfigWriteSection", [](HostCall&) {});
    fn("procedure ConfigClear", [](HostCall&) {});
    fn("function LoadStrings(Filename : String) : array of String", [this](HostCall& c) {
        // Backslashes become slashes first, so only the last name counts: "sub\list.txt" reads
        // "list.txt" from the host's ConfigDir, and no other folder can be named.
        const QString name = QFileInfo(str(c, 0).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
        QStringList lines;
        // A missing file reads as no lines; anything but a regular file in its place ends the script.
        if (!name.isEmpty())
            if (const TResult<bool> read = ReadScriptLines(host_.ConfigDir + name, lines); !read)
                c.raise(errorLine(read.Error()));
        c.returnStringArray(toStd(lines));
    });
    fn("procedure SaveStrings(const Lines : array of String; const Filename : String = '')", [this](HostCall& c) {
        // Same name rule as LoadStrings; an empty name saves nothing. Each line is written with a
        // trailing line feed, so three lines give three of them.
        const QString name = QFileInfo(str(c, 1).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
        if (name.isEmpty())
            return;
        if (const TStatus writable = CheckWritableFile(host_.ConfigDir + name); !writable)
            c.raise(errorLine(writable.Error()));
        QByteArray bytes;
        for (const std::string& l : c.asStringArray(0))
            bytes += QByteArray::fromStdString(l) + '\n';
        const TStatus saved = SaveFileBytes(host_.ConfigDir + name, bytes.constData(), size_t(bytes.size()));
        if (!saved)
            c.raise("The file cannot be written: " + std8(host_.ConfigDir + name) + ": " + std8(saved.Error().FullText()));
    });
}
