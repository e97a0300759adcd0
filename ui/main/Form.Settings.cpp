/*
 * Edits the core settings in a paged dialog and runs catalogue maintenance from its Database page.
 * BuildPages creates every control. On the first show, FormShow reads the settings through the
 * host, binds most controls to fields of FSettings, loads them and sets the resampler and colour
 * controls by hand. Apply reads the settings again, writes the bound and hand-set controls over
 * them and hands the result to the host. The folder list is read from the maintenance object on
 * each show and after each change, and its rows carry each folder's ID and whether it exists.
 */
#include "Form.Settings.h"

#include "ColorButton.h"
#include "ErrorBox.h"
#include "FileQueries.h"
#include "IPrompter.h"
#include "Seams.h"
#include "vdMaintenance.h"
#include "vdError.h"
#include "vdImageItem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace {

// These are the folder list's item data roles: the catalogue's folder ID and whether the folder
// was found on disk.
constexpr int FolderIDRole = Qt::UserRole;
constexpr int FolderExistsRole = Qt::UserRole + 1;

// A combo's row index is the stored value, so the order of these names is the order of the
// settings' values.
const QStringList Resamplers = {QStringLiteral("Nearest"), QStringLiteral("Draft"), QStringLiteral("Linear"),
                                QStringLiteral("Cosine"), QStringLiteral("Lanczos")};
const QStringList AccelQualities = {QStringLiteral("Nearest neighbor"), QStringLiteral("Linear interpolation")};

// Names the widget and hands it back, so creating and naming fit in one expression.
template <class W> W* Named(W* Widget, const char* Name)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

QCheckBox* Check(QWidget* Parent, const char* Name, const QString& Caption)
{
    return Named(new QCheckBox(Caption, Parent), Name);
}

QComboBox* Combo(QWidget* Parent, const char* Name, const QStringList& Items)
{
    auto* C = Named(new QComboBox(Parent), Name);
    C->addItems(Items);
    return C;
}

QSpinBox* Spin(QWidget* Parent, const char* Name, int Min, int Max)
{
    auto* S = Named(new QSpinBox(Parent), Name);
    S->setRange(Min, Max);
    return S;
}

// Only the low 24 bits are read as red, green and blue; the top byte is dropped, so 0x00336699
// gives (0x33, 0x66, 0x99).
QColor ToQColor(TColor32 C) { return QColor((C >> 16) & 0xFF, (C >> 8) & 0xFF, C & 0xFF); }

TColor32 FromQColor(const QColor& C)
{
    // The alpha byte is always set to 0xFF, so (0x33, 0x66, 0x99) comes back as 0xFF336699.
    return 0xFF000000u | (uint32_t(C.red()) << 16) | (uint32_t(C.green()) << 8) | uint32_t(C.blue());
}

} // namespace

TFSettings::TFSettings(TSettingsHost Host, QWidget* Parent) : QDialog(Parent), host_(std::move(Host))
{
    setObjectName(QStringLiteral("FSettings"));
    setWindowTitle(QStringLiteral("Vireldo Settings"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(658, 410);

    lbPages = Named(new QListWidget(this), "lbPages");
    lbPages->setFixedWidth(130);
    Pages = Named(new QStackedWidget(this), "Pages");
    // BuildPages needs lbPages and Pages to exist, because each page adds a stack widget and a
    // list row.
    BuildPages();

    bOK = Named(new QPushButton(QStringLiteral("OK"), this), "bOK");
    bOK->setDefault(true);
    bCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "bCancel");
    bApply = Named(new QPushButton(QStringLiteral("Apply"), this), "bApply");
    auto* Buttons = new QHBoxLayout;
    for (const char* Name : {"Reload", "Save", "Reset to Defaults"}) {
        auto* B = new QPushButton(QString::fromLatin1(Name), this);
        B->setEnabled(false);
        Buttons->addWidget(B);
    }
    Buttons->addStretch(1);
    Buttons->addWidget(bOK);
    Buttons->addWidget(bCancel);
    Buttons->addWidget(bApply);

    auto* Top = new QHBoxLayout;
    Top->addWidget(lbPages);
    Top->addWidget(Pages, 1);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Top, 1);
    Layout->addLayout(Buttons);

    // A row's UserRole data holds the stack index its page got in AddPage, so rows map to pages
    // without relying on equal order.
    connect(lbPages, &QListWidget::currentRowChanged, this, [this](int Row) {
        if (QListWidgetItem* Item = lbPages->item(Row))
            Pages->setCurrentIndex(Item->data(Qt::UserRole).toInt());
    });
    connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bApply, &QPushButton::clicked, this, [this] { bApplyClick(); });
    // Each close, whichever button ends the dialog, empties the folder list, and the next FormShow
    // reads it again.
    connect(this, &QDialog::finished, this, [this] { FormClose(); });
}

TFSettings::~TFSettings() = default;

void TFSettings::BuildPages()
{
    // Each page is added to the stack and gets a list row that points at its stack index.
    auto AddPage = [this](const QString& Caption, const char* Name) {
        auto* Page = Named(new QWidget(Pages), Name);
        const int Index = Pages->addWidget(Page);
        auto* Item = new QListWidgetItem(Caption, lbPages);
        Item->setData(Qt::UserRole, Index);
        return Page;
    };

    // General
    {
        QWidget* P = AddPage(QStringLiteral("General"), "tsGeneral");
        auto* Tablet = new QGroupBox(QStringLiteral("Tablet Options"), P);
        cbTabletGestures = Check(Tablet, "cbTabletGestures", QStringLiteral("Enable touch gestures"));
        cbTabletEnlarge = Check(Tablet, "cbTabletEnlarge", QStringLiteral("Enlarge user interface"));
        cbTabletAutoRotate = Check(Tablet, "cbTabletAutoRotate", QStringLiteral("Rotate images to best fit screen"));
        cbTabletRotateRight = Check(Tablet, "cbTabletRotateRight", QStringLiteral("Rotate clockwise"));
        cbTabletRotateDisable =
            Check(Tablet, "cbTabletRotateDisable", QStringLiteral("Disable automatic screen rotation"));
        cbTabletRotateDisable->setEnabled(false);
        auto* TL = new QVBoxLayout(Tablet);
        for (QCheckBox* C :
             {cbTabletGestures, cbTabletEnlarge, cbTabletAutoRotate, cbTabletRotateRight, cbTabletRotateDisable})
            TL->addWidget(C);
        auto* Startup = new QGroupBox(QStringLiteral("Program Startup"), P);
        cmbStartupOpen =
            Combo(Startup, "cmbStartupOpen", {QStringLiteral("Blank view"), QStringLiteral("Last browsed directory")});
        auto* Interval = Combo(Startup, "cmbBackupInterval", {QStringLiteral("Never")});
        Interval->setEnabled(false);
        auto* Auto = Check(Startup, "cbBackupAutomatically", QStringLiteral("Automatically backup without asking"));
        Auto->setEnabled(false);
        auto* SL = new QFormLayout(Startup);
        SL->addRow(QStringLiteral("On program start, open:"), cmbStartupOpen);
        SL->addRow(QStringLiteral("Show a backup reminder:"), Interval);
        SL->addRow(QString(), Auto);
        auto* L = new QVBoxLayout(P);
        L->addWidget(Tablet);
        L->addWidget(Startup);
        L->addStretch(1);
    }
    // Browsing
    {
        QWidget* P = AddPage(QStringLiteral("Browsing"), "tsBrowsing");
        auto* Browser = new QGroupBox(QStringLiteral("Image Browser"), P);
        colBackground = Named(new TColorButton(Browser), "colBackground");
        cbWrapAround =
            Check(Browser, "cbWrapAround", QStringLiteral("Wrap around when browsing past first or last image"));
        auto* BL = new QFormLayout(Browser);
        BL->addRow(QStringLiteral("Thumbnail listing background color:"), colBackground);
        BL->addRow(cbWrapAround);
        auto* Preview = new QGroupBox(QStringLiteral("Image Preview"), P);
        cmbPreviewQuality = Combo(Preview, "cmbPreviewQuality", Resamplers);
        auto* PL = new QFormLayout(Preview);
        PL->addRow(QStringLiteral("Scaling quality:"), cmbPreviewQuality);
        auto* Accel = new QGroupBox(QStringLiteral("Hardware Acceleration"), P);
        cbAccelEnable = Check(Accel, "cbAccelEnable", QStringLiteral("Use Direct2D for image display if availabe"));
        cmbAccelDownscale = Combo(Accel, "cmbAccelDownscale", AccelQualities);
        cmbAccelUpscale = Combo(Accel, "cmbAccelUpscale", AccelQualities);
        cmbAccelDoubling = Combo(Accel, "cmbAccelDoubling", AccelQualities);
        auto* AL = new QFormLayout(Accel);
        auto* Note = new QLabel(QStringLiteral("The viewer draws through an accelerated canvas.\n"
                                               "These quality settings override those of the Scaling page."),
                                Accel);
        AL->addRow(Note);
        AL->addRow(cbAccelEnable);
        AL->addRow(QStringLiteral("Downscaling quality:"), cmbAccelDownscale);
        AL->addRow(QStringLiteral("Upscaling quality:"), cmbAccelUpscale);
        AL->addRow(QStringLiteral("Image doubling quality:"), cmbAccelDoubling);
        auto* L = new QVBoxLayout(P);
        L->addWidget(Browser);
        L->addWidget(Preview);
        L->addWidget(Accel);
        L->addStretch(1);
    }
    // Scaling
    {
        QWidget* P = AddPage(QStringLiteral("Scaling"), "tsScaling");
        auto* Up = new QGroupBox(QStringLiteral("Upscaling"), P);
        cbScaleUpAll = Check(Up, "cbScaleUpAll", QStringLiteral("Scale all images to full screen, using filter:"));
        cmbScaleUpAllQuality = Combo(Up, "cmbScaleUpAllQuality", Resamplers);
        cbScaleUpDbl = Check(Up, "cbScaleUpDbl", QStringLiteral("Use pixel doubling/tripling/etc. for small images"));
        // The two maximum scale factors are limited to 1..10.
        seScaleUpDblMaxScale = Spin(Up, "seScaleUpDblMaxScale", 1, 10);
        seScaleUpDblMaxScaleAnim = Spin(Up, "seScaleUpDblMaxScaleAnim", 1, 10);
        cmbScaleUpDblQuality = Combo(Up, "cmbScaleUpDblQuality", Resamplers);
        auto* UL = new QFormLayout(Up);
        UL->addRow(cbScaleUpAll, cmbScaleUpAllQuality);
        UL->addRow(cbScaleUpDbl);
        UL->addRow(QStringLiteral("Maximum scale factor:"), seScaleUpDblMaxScale);
        UL->addRow(QStringLiteral("Maximum scale factor for animated images:"), seScaleUpDblMaxScaleAnim);
        UL->addRow(QStringLiteral("Filter:"), cmbScaleUpDblQuality);
        auto* Down = new QGroupBox(QStringLiteral("Downscaling"), P);
        cmbScaleDownQuality = Combo(Down, "cmbScaleDownQuality", Resamplers);
        cbScaleDownPercentage = Check(Down, "cbScaleDownPercentage", QStringLiteral("Fill a minimum of"));
        // The percentage spin allows 10..99.
        seScaleDownPercentage = Spin(Down, "seScaleDownPercentage", 10, 99);
        auto* DL = new QFormLayout(Down);
        DL->addRow(QStringLiteral("Filter:"), cmbScaleDownQuality);
        auto* Pct = new QHBoxLayout;
        Pct->addWidget(cbScaleDownPercentage);
        Pct->addWidget(seScaleDownPercentage);
        Pct->addWidget(new QLabel(QStringLiteral("% of screen  (Large JPEGs only)"), Down));
        Pct->addStretch(1);
        DL->addRow(Pct);
        auto* L = new QVBoxLayout(P);
        L->addWidget(Up);
        L->addWidget(Down);
        L->addStretch(1);
    }
    // Thumbnail
    {
        QWidget* P = AddPage(QStringLiteral("Thumbnail"), "tsThumbGen");
        // A thumbnail below the size the grid can lay out is refused by the fields themselves.
        seThumbsizeX = Spin(P, "seThumbsizeX", TCoreSettings::kMinThumbWidth, 4096);
        seThumbsizeY = Spin(P, "seThumbsizeY", TCoreSettings::kMinThumbHeight, 4096);
        cmbThumbnailScaling = Combo(P, "cmbThumbnailScaling", Resamplers);
        auto* Quality = Combo(P, "cmbThumbnailQuality", {QStringLiteral("95")});
        Quality->setEnabled(false);
        cbThumbnailSharpen = Check(P, "cbThumbnailSharpen", QStringLiteral("Sharpen thumbnail image"));
        cmbThumbnailCaption =
            Combo(P, "cmbThumbnailCaption", {QStringLiteral("Shorten at end"), QStringLiteral("Shorten at middle")});
        auto* L = new QFormLayout(P);
        auto* Size = new QHBoxLayout;
        Size->addWidget(seThumbsizeX);
        Size->addWidget(seThumbsizeY);
        Size->addStretch(1);
        L->addRow(QStringLiteral("Thumbnail dimensions  (Width, Height):"), Size);
        L->addRow(QStringLiteral("Image scaling:"), cmbThumbnailScaling);
        L->addRow(QStringLiteral("Image quality:"), Quality);
        L->addRow(cbThumbnailSharpen);
        L->addRow(QStringLiteral("Caption shortening:"), cmbThumbnailCaption);
    }
    // Database
    {
        QWidget* P = AddPage(QStringLiteral("Database"), "tsDatabase");
        auto* Group = new QGroupBox(QStringLiteral("Cached Folders"), P);
        lbDBFolders = Named(new QListWidget(Group), "lbDBFolders");
        // Several folders can be selected at once for deletion or for the orphaned file search.
        lbDBFolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
        bFolderDelOrphaned = Named(new QToolButton(Group), "bFolderDelOrphaned");
        bFolderDelOrphaned->setText(QStringLiteral("Delete"));
        bFolderDelOrphaned->setToolTip(
            QStringLiteral("Deletes database entries for folders or files that no longer exist"));
        bFolderDelOrphaned->setPopupMode(QToolButton::MenuButtonPopup);
        auto* Menu = new QMenu(bFolderDelOrphaned);
        Menu->addAction(QStringLiteral("Delete Orphaned Folders"), this, [this] { Folders1Click(); })
            ->setObjectName(QStringLiteral("Folders1"));
        Menu->addAction(QStringLiteral("Delete Orphaned Files"), this, [this] { Files1Click(); })
            ->setObjectName(QStringLiteral("Files1"));
        Menu->addSeparator();
        Menu->addAction(QStringLiteral("Delete All"), this, [this] { bFolderDelAllClick(); })
            ->setObjectName(QStringLiteral("DeleteAll1"));
        bFolderDelOrphaned->setMenu(Menu);
        // The button's own click deletes the selected folders, and its arrow opens the menu of the
        // other deletions.
        connect(bFolderDelOrphaned, &QToolButton::clicked, this, [this] { bFolderDelSelectedClick(); });
        bFolderRelocate = Named(new QPushButton(QStringLiteral("Relocate..."), Group), "bFolderRelocate");
        bDBOptimize = Named(new QPushButton(QStringLiteral("Optimize"), Group), "bDBOptimize");
        bDBBackup = Named(new QPushButton(QStringLiteral("Backup..."), Group), "bDBBackup");
        connect(bFolderRelocate, &QPushButton::clicked, this, [this] { bFolderRelocateClick(); });
        connect(bDBOptimize, &QPushButton::clicked, this, [this] { bDBOptimizeClick(); });
        connect(bDBBackup, &QPushButton::clicked, this, [this] { bDBBackupClick(); });
        auto* Side = new QVBoxLayout;
        Side->addWidget(bFolderDelOrphaned);
        Side->addWidget(bFolderRelocate);
        Side->addStretch(1);
        Side->addWidget(bDBOptimize);
        Side->addWidget(bDBBackup);
        auto* GL = new QHBoxLayout(Group);
        GL->addWidget(lbDBFolders, 1);
        GL->addLayout(Side);
        auto* L = new QVBoxLayout(P);
        L->addWidget(Group);
    }
    // Advanced
    {
        QWidget* P = AddPage(QStringLiteral("Advanced"), "tsAdvanced");
        auto* Note =
            new QLabel(QStringLiteral("Decoded full-size images are kept in memory so that going back and forth "
                                      "in the viewer is instant. Both values take effect at the next start."),
                       P);
        Note->setWordWrap(true);
        // The cache spin takes 0..65535 megabytes and the thread spin takes 0..100.
        seCacheFullscreen = Spin(P, "seCacheFullscreen", 0, 65535);
        seMaxScanThreads = Spin(P, "seMaxScanThreads", 0, 100);
        auto* L = new QFormLayout(P);
        L->addRow(Note);
        L->addRow(QStringLiteral("Cache for decoded images (Megabytes):"), seCacheFullscreen);
        L->addRow(QStringLiteral("Maximum number of scanning threads:"), seMaxScanThreads);
    }
}

void TFSettings::MakeBindings()
{
    // Each binding holds a pointer into FSettings, so FSettings must stay at its address while the
    // bindings live. Assigning it a new value keeps the pointers valid.
    TCoreSettings& S = FSettings;
    // The resampler, caption and colour controls are not in this table; FormShow and bApplyClick
    // set them by hand.
    bindings_ = {
        {cbWrapAround, &S.Viewer.Wraparound},
        {cmbStartupOpen, &S.Viewer.StartupViewType},
        {cbTabletGestures, &S.Tablet.Gestures},
        {cbTabletEnlarge, &S.Tablet.Enlarge},
        {cbTabletAutoRotate, &S.Tablet.AutoRotate},
        {cbTabletRotateRight, &S.Tablet.RotateRight},
        {cbTabletRotateDisable, &S.Tablet.DisableScreenRotation},
        {seCacheFullscreen, &S.System.MemCache.Fullscreen},
        {seMaxScanThreads, &S.System.MaxScanThreads},
        {cbAccelEnable, &S.Acceleration.Enabled},
        {cmbAccelDownscale, &S.Acceleration.Quality.Downscale},
        {cmbAccelUpscale, &S.Acceleration.Quality.Upscale},
        {cmbAccelDoubling, &S.Acceleration.Quality.Doubling},
        {cbScaleUpAll, &S.Scaling.Up.Enabled},
        {cbScaleUpDbl, &S.Scaling.Doubling.Enabled},
        {seScaleUpDblMaxScale, &S.Scaling.Doubling.MaxScale},
        {seScaleUpDblMaxScaleAnim, &S.Scaling.Doubling.MaxScaleAnim},
        {seScaleDownPercentage, &S.Scaling.Down.MinPercentage},
        {seThumbsizeX, &S.Thumbnail.Width},
        {seThumbsizeY, &S.Thumbnail.Height},
        {cbThumbnailSharpen, &S.Thumbnail.Sharpen},
    };
}

void TFSettings::LoadBindings()
{
    for (const TSettingBinding& B : bindings_) {
        // Whatever the field's type, its value is read as an int, so a bool gives 0 or 1.
        const int V = std::visit([](auto* P) { return int(*P); }, B.Setting);
        // Controls are told apart by their class. A check box is checked for any non-zero value, a
        // combo takes the value as its row index and a spin box clamps it to its range.
        if (auto* C = qobject_cast<QCheckBox*>(B.Control))
            C->setChecked(V != 0);
        else if (auto* Cmb = qobject_cast<QComboBox*>(B.Control))
            Cmb->setCurrentIndex(V);
        else if (auto* Sp = qobject_cast<QSpinBox*>(B.Control))
            Sp->setValue(V);
    }
}

void TFSettings::StoreBindings()
{
    for (const TSettingBinding& B : bindings_) {
        int V = 0;
        if (auto* C = qobject_cast<QCheckBox*>(B.Control))
            V = C->isChecked() ? 1 : 0;
        else if (auto* Cmb = qobject_cast<QComboBox*>(B.Control))
            V = std::max(0, Cmb->currentIndex());
        else if (auto* Sp = qobject_cast<QSpinBox*>(B.Control))
            V = Sp->value();
        // Each field is written at its own width.
        std::visit(
            [V](auto* P) {
                using T = std::remove_pointer_t<decltype(P)>;
                // A bool field becomes true for any non-zero value; other fields take V converted
                // to their own type.
                if constexpr (std::is_same_v<T, bool>)
                    *P = V != 0;
                else
                    *P = T(V);
            },
            B.Setting);
    }
}

void TFSettings::FormShow()
{
    // Reading, binding and loading happen only on the first show. Later shows keep what the
    // controls hold and only refresh the folder list.
    if (!initialized_) {
        if (host_.Read)
            FSettings = host_.Read();
        // With the enlarged interface setting, the folder list uses an 11-point font.
        if (FSettings.Tablet.Enlarge) {
            QFont F = lbDBFolders->font();
            F.setPointSize(11);
            lbDBFolders->setFont(F);
        }
        lbPages->setCurrentRow(0);
        Pages->setCurrentIndex(0);
        // Bindings are made after Read so they point at the values just read, and then those
        // values are loaded into the controls.
        MakeBindings();
        LoadBindings();
        colBackground->SetColor(ToQColor(FSettings.Viewer.ThumbsBackground));
        cmbPreviewQuality->setCurrentIndex(FSettings.Scaling.Preview.Resampler);
        cmbScaleUpAllQuality->setCurrentIndex(FSettings.Scaling.Up.Resampler);
        cmbScaleUpDblQuality->setCurrentIndex(FSettings.Scaling.Doubling.Resampler);
        cmbScaleDownQuality->setCurrentIndex(FSettings.Scaling.Down.Resampler);
        cmbThumbnailScaling->setCurrentIndex(FSettings.Thumbnail.Resampler);
        cmbThumbnailCaption->setCurrentIndex(FSettings.Thumbnail.CaptionStyle);
        // The percentage box is ticked for any value below 100, such as 85. At 100 or more it is
        // unticked and the spin is disabled.
        const bool Below = FSettings.Scaling.Down.MinPercentage < 100;
        cbScaleDownPercentage->setChecked(Below);
        seScaleDownPercentage->setEnabled(Below);
        initialized_ = true;
    }
    RefreshFolderList();
}

void TFSettings::FormClose() { lbDBFolders->clear(); }

void TFSettings::bApplyClick()
{
    // Before the first show the controls hold no loaded values, so nothing is written.
    if (!initialized_)
        return;
    // Start from what the core holds now, so settings the dialog does not show stay as they are.
    if (host_.Read)
        FSettings = host_.Read();
    // The bound fields are written first, then the hand-set ones. A combo without a row gives 0
    // there as well.
    StoreBindings();
    FSettings.Viewer.ThumbsBackground = FromQColor(colBackground->Color());
    FSettings.Scaling.Preview.Resampler = uint8_t(std::max(0, cmbPreviewQuality->currentIndex()));
    FSettings.Scaling.Up.Resampler = uint8_t(std::max(0, cmbScaleUpAllQuality->currentIndex()));
    FSettings.Scaling.Doubling.Resampler = uint8_t(std::max(0, cmbScaleUpDblQuality->currentIndex()));
    FSettings.Scaling.Down.Resampler = uint8_t(std::max(0, cmbScaleDownQuality->currentIndex()));
    FSettings.Thumbnail.Resampler = uint8_t(std::max(0, cmbThumbnailScaling->currentIndex()));
    FSettings.Thumbnail.CaptionStyle = uint8_t(std::max(0, cmbThumbnailCaption->currentIndex()));
    // Without an Apply callback the edited values stay only in FSettings.
    if (host_.Apply)
        host_.Apply(FSettings);
}

void TFSettings::bOKClick()
{
    // OK applies and then closes with Accepted. Cancel rejects without applying.
    bApplyClick();
    accept();
}

bool TFSettings::Shown(const TStatus& Done)
{
    // A failed status is shown to the user here, so callers only check the answer and stop.
    if (!Done)
        ShowError(Done.Error());
    return Done.Ok();
}

TCatalogueMaintenance TFSettings::Maintenance() const
{
    // Without a host callback, a maintenance object over nullptr is returned, and callers check
    // Available() before using it.
    return host_.Maintenance ? host_.Maintenance() : TCatalogueMaintenance(nullptr);
}

void TFSettings::RefreshFolderList()
{
    // The list is emptied first, so it stays empty when maintenance is unavailable or the read
    // fails.
    lbDBFolders->clear();
    const TCatalogueMaintenance M = Maintenance();
    if (!M.Available())
        return;
    const TResult<TCatalogueMaintenance::TFolders> List = M.Folders();
    if (!Shown(List.Status()))
        return;
    for (const TCataloguedFolder& Folder : List.Value()) {
        auto* Item = new QListWidgetItem(Folder.Path, lbDBFolders);
        Item->setData(FolderIDRole, Folder.FolderID);
        Item->setData(FolderExistsRole, Folder.Exists);
        // A folder that is gone is drawn in red.
        if (!Folder.Exists)
            Item->setForeground(QColor(0xFF, 0, 0));
    }
}

int TFSettings::SelectedFolderID(int Index) const
{
    // Index -1 with nothing selected gives -1. A negative Index reads the current row, and any
    // other Index reads that row. A row past the end also gives -1.
    if (Index == -1 && lbDBFolders->selectedItems().isEmpty())
        return -1;
    const QListWidgetItem* Item = lbDBFolders->item(Index < 0 ? lbDBFolders->currentRow() : Index);
    return Item ? Item->data(FolderIDRole).toInt() : -1;
}

void TFSettings::DeleteSelectedFolders()
{
    TCatalogueMaintenance M = Maintenance();
    if (!M.Available())
        return;
    // Rows are walked in order and each selected one is deleted by its folder ID. The first
    // failure is shown and ends the walk.
    for (int I = 0; I < lbDBFolders->count(); ++I) {
        QListWidgetItem* Item = lbDBFolders->item(I);
        if (!Item->isSelected())
            continue;
        if (!Shown(M.DeleteFolder(SelectedFolderID(I))))
            break;
        Item->setSelected(false);
    }
    // The list is read again and the host's view cleared even after a failed delete, since earlier
    // rows may already be gone.
    RefreshFolderList();
    if (host_.ClearView)
        host_.ClearView();
}

void TFSettings::bFolderDelSelectedClick()
{
    // The rows hold the user's ratings, colour labels and categories: a click alone takes none.
    const int Count = int(lbDBFolders->selectedItems().size());
    // With nothing selected, nothing happens and no question is asked.
    if (Count == 0)
        return;
    // Count picks the singular or plural wording; 3 gives "the 3 selected folders".
    const QString Text =
        (Count == 1 ? QStringLiteral("This will remove the selected folder and its images from the database.")
                    : QStringLiteral("This will remove the %1 selected folders and their images from the database.")
                          .arg(Count)) +
        QStringLiteral("\nTheir ratings, colors and categories will be lost.\nProceed with deletion?");
    // The question defaults to No, and any answer but Yes keeps the folders.
    if (Prompter().MessageBox(QStringLiteral("Delete Folders"), Text, TMsgIcon::Warning, mbYesNo, TMsgResult::No) !=
        TMsgResult::Yes)
        return;
    DeleteSelectedFolders();
}

void TFSettings::bFolderDelAllClick()
{
    const TMsgResult R =
        Prompter().MessageBox(QStringLiteral("Empty Database"),
                              QStringLiteral("This will clear all content from the database.\nProceed with deletion?"),
                              TMsgIcon::Warning, mbYesNoCancel, TMsgResult::Cancel);
    if (R != TMsgResult::Yes)
        return;
    // Selecting every row turns the delete-selected path into a delete of the whole listed
    // catalogue.
    lbDBFolders->selectAll();
    DeleteSelectedFolders();
}

std::vector<bool> TFSettings::PickFolders(const QStringList& Folders) const
{
    // A host picker returns one flag per folder, in the order of Folders.
    if (host_.SelectFolders)
        return host_.SelectFolders(Folders);
    const QString Text =
        Folders.size() == 1
            ? QStringLiteral("1 catalogued folder no longer exists (or is on a disk that is not plugged in).\n"
                             "Remove it from the database, with the ratings, colors and categories of its images?")
            : QStringLiteral("%1 catalogued folders no longer exist (or are on a disk that is not plugged in).\n"
                             "Remove them from the database, with the ratings, colors and categories of their "
                             "images?")
                  .arg(Folders.size());
    const bool Yes = Prompter().MessageBox(QStringLiteral("Delete Orphaned Folders"), Text, TMsgIcon::Warning, mbYesNo,
                                           TMsgResult::No) == TMsgResult::Yes;
    // Without a host picker, one yes or no applies to all the folders, and No is the default.
    return std::vector<bool>(size_t(Folders.size()), Yes);
}

void TFSettings::Folders1Click()
{
    // A folder on a disk that is not plugged in is gone too, and its rows hold the user's
    // ratings and categories: the user picks which go, and nothing goes by default. The list is
    // read afresh, so that a disk plugged in since it was shown counts as there.
    RefreshFolderList();
    // Rows and Gone are filled in step, so Gone[K] is the path shown in row Rows[K].
    std::vector<int> Rows;
    QStringList Gone;
    for (int I = 0; I < lbDBFolders->count(); ++I)
        if (!lbDBFolders->item(I)->data(FolderExistsRole).toBool()) {
            Rows.push_back(I);
            Gone << lbDBFolders->item(I)->text();
        }
    if (Rows.empty()) {
        Prompter().MessageBox(QString(), QStringLiteral("No orphaned folders found."), TMsgIcon::Information, mbOK);
        return;
    }
    const std::vector<bool> Picked = PickFolders(Gone);
    lbDBFolders->clearSelection();
    bool Any = false;
    // Only rows whose flag is true are selected. An answer shorter than Rows leaves the remaining
    // rows unselected.
    for (size_t K = 0; K < Rows.size() && K < Picked.size(); ++K)
        if (Picked[K]) {
            lbDBFolders->item(Rows[K])->setSelected(true);
            Any = true;
        }
    // When nothing was picked, no delete runs and the list stays as read.
    if (Any)
        DeleteSelectedFolders();
}

void TFSettings::Files1Click()
{
    TCatalogueMaintenance M = Maintenance();
    if (!M.Available())
        return;
    // With no selection, the search covers every listed folder.
    if (lbDBFolders->selectedItems().isEmpty())
        lbDBFolders->selectAll();
    QStringList Paths;
    for (int I = 0; I < lbDBFolders->count(); ++I)
        if (lbDBFolders->item(I)->isSelected())
            Paths << lbDBFolders->item(I)->text();
    // The wait cursor is shown only while the search runs.
    setCursor(Qt::WaitCursor);
    TResult<TCatalogueMaintenance::TItems> Found = M.FindOrphanedImages(Paths);
    unsetCursor();
    if (!Shown(Found.Status()))
        return;
    const TCatalogueMaintenance::TItems& Candidates = Found.Value();
    int Deleted = 0;
    if (!Candidates.empty()) {
        std::vector<const TImageItem*> Offered;
        for (const auto& C : Candidates)
            Offered.push_back(C.get());
        std::vector<const TImageItem*> Picked;
        // A host picker chooses among the candidates; otherwise one yes or no takes them all or
        // none.
        if (host_.SelectItems) {
            Picked = host_.SelectItems(Offered);
        } else if (Prompter().MessageBox(
                       QStringLiteral("Delete Orphaned Files"),
                       Offered.size() == 1
                           ? QStringLiteral("1 catalogued file no longer exists.\nRemove it from the database?")
                           : QStringLiteral("%1 catalogued files no longer exist.\nRemove them from the database?")
                                 .arg(Offered.size()),
                       TMsgIcon::Question, mbYesNo) == TMsgResult::Yes) {
            Picked = Offered;
        }
        // Deleted counts successful deletes. The first failure is shown and stops the loop.
        for (const TImageItem* Item : Picked) {
            if (!Shown(M.DeleteImage(Item->ImageID)))
                break;
            ++Deleted;
        }
    }
    // Deleted is 0 when nothing was found, nothing was picked or the first delete failed, and each
    // case ends in this message.
    if (Deleted == 0) {
        Prompter().MessageBox(QString(), QStringLiteral("No orphaned files found."), TMsgIcon::Information, mbOK);
    } else {
        Prompter().MessageBox(QString(),
                              QString::number(Deleted) + QStringLiteral(" orphaned files removed from database."),
                              TMsgIcon::Information, mbOK);
        if (host_.ClearView)
            host_.ClearView();
    }
    // The list is read again after every search, with or without deletions.
    RefreshFolderList();
}

void TFSettings::bFolderRelocateClick()
{
    TCatalogueMaintenance M = Maintenance();
    QListWidgetItem* Current = lbDBFolders->currentItem();
    if (!M.Available() || !Current)
        return;
    // The current row, not the selection, names the folder to move, and the picker starts at its
    // parent.
    const QString Old = CatalogueFolder(Current->text());
    QString Parent;
    GetParentFolder(Old, Parent);
    QString Picked;
    if (!Prompter().SelectFolder(QStringLiteral("Select location for \n") + Old + u':', Parent, Picked))
        return;
    const QString New = CatalogueFolder(Picked);
    // An empty pick, or one that is not a directory, leaves the catalogue untouched.
    if (New.isEmpty() || !QFileInfo(New).isDir())
        return;
    // The list and the host's view are refreshed only after a successful relocation.
    if (!Shown(M.RelocateFolder(Old, New)))
        return;
    RefreshFolderList();
    if (host_.ClearView)
        host_.ClearView();
}

void TFSettings::bDBOptimizeClick()
{
    TCatalogueMaintenance M = Maintenance();
    if (!M.Available())
        return;
    setCursor(Qt::WaitCursor);
    // The wait cursor is held only while Compact runs, and its status is shown if it fails.
    const TStatus Done = M.Compact();
    unsetCursor();
    Shown(Done);
}

void TFSettings::bDBBackupClick()
{
    // Without a Backup callback the button does nothing.
    if (host_.Backup)
        host_.Backup();
}
