/*
 * Runs the editor's resize panel. The two spin boxes hold either pixels or a percent of the
 * working bitmap's size. Every change passes through seHeightChange and UpdateDimensions, which
 * keep the other side in ratio and store the resulting pixel size in NewWidth and NewHeight.
 * SyncingSizes is raised around spin changes made by the panel itself, so those changes skip the
 * ratio logic. FormShow has to run first: it records the source bitmap and its size, and it tries
 * once to load the Waifu2X library. bResizeClick checks the size against its limits, then
 * resamples with one of five resamplers or runs the Waifu2X engine, and hands the result to the
 * editor.
 */
#include "Form.Edit.Resize.h"

#include "Form.Editor.h"
#include "IPrompter.h"
#include "Seams.h"
#include "Waifu2x.h"
#include "vdError.h"
#include "ImageFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>

namespace {

// The position of "Waifu2X" in cmbMethod's list, where Nearest is 0 through Lanczos at 4; FormShow
// removes this item when the library cannot be loaded.
constexpr int kWaifuIndex = 5;

int64_t RoundI64(double V)
{
    // NaN and the infinities give 0 rather than an undefined conversion.
    if (!std::isfinite(V))
        return 0;
    // The clamp to ±4e18 keeps the rounded value inside the int64 range of about ±9.2e18, so a
    // huge percent cannot overflow. Rounding follows the current rounding mode, which is to
    // nearest by default.
    return int64_t(std::nearbyint(std::clamp(V, -4.0e18, 4.0e18)));
}

// Shows the wait cursor for the lifetime of the object; the destructor restores the cursor even
// when the guarded work throws.
class TBusyCursor {
public:
    TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

TFResize::TFResize(TFEditor& Owner, QWidget* Parent) : TFXForm(Owner, QStringLiteral("Resize"), Parent)
{
    setObjectName(QStringLiteral("FResize"));
    auto* G = new QGridLayout(this);
    // Placeholder text; UpdateDimensions replaces it with the real sizes.
    lDimensions = new QLabel(
        QStringLiteral("Original size:  000000 x 000000  (0.00 MP) - New size:  000000 x 000000  (0.00 MP)"), this);
    G->addWidget(lDimensions, 0, 0, 1, 9);
    G->addWidget(new QLabel(QStringLiteral("New size:"), this), 1, 0);
    rbPixels = new QRadioButton(QStringLiteral("Pixels"), this);
    rbPercent = new QRadioButton(QStringLiteral("Percent"), this);
    rbPixels->setChecked(true);
    seWidth = new QSpinBox(this);
    seHeight = new QSpinBox(this);
    for (QSpinBox* E : {seWidth, seHeight}) {
        // The lower bound of 1 means a side of 0 cannot be entered; SetSpin clamps computed values
        // to this range before narrowing them to int.
        E->setRange(1, 999999999);
        E->setKeyboardTracking(true);
    }
    bSizePresets = new QToolButton(this);
    bSizePresets->setText(QStringLiteral("..."));
    cbPreserveRatio = new QCheckBox(QStringLiteral("Preserve aspect ratio"), this);
    cbPreserveRatio->setChecked(true);
    G->addWidget(seWidth, 1, 1);
    G->addWidget(new QLabel(QStringLiteral("X"), this), 1, 2);
    G->addWidget(seHeight, 1, 3);
    G->addWidget(bSizePresets, 1, 4);
    G->addWidget(rbPixels, 1, 5);
    G->addWidget(rbPercent, 1, 6);
    G->addWidget(cbPreserveRatio, 1, 7);
    G->addWidget(new QLabel(QStringLiteral("Resizing method:"), this), 2, 0);
    cmbMethod = new QComboBox(this);
    cmbMethod->addItems({QStringLiteral("Nearest"), QStringLiteral("Draft"), QStringLiteral("Linear"),
                         QStringLiteral("Cosine"), QStringLiteral("Lanczos"), QStringLiteral("Waifu2X")});
    // Lanczos is the default method.
    cmbMethod->setCurrentIndex(4);
    cmbWaifuDenoise = new QComboBox(this);
    cmbWaifuDenoise->addItems(
        {QStringLiteral("No denoising"), QStringLiteral("L1 Denoise"), QStringLiteral("L2 Denoise")});
    cmbWaifuModel = new QComboBox(this);
    cmbWaifuModel->addItems({QStringLiteral("Line art"), QStringLiteral("Photo")});
    // Both Waifu2X combos stay hidden until cmbMethodChange sees Waifu2X selected.
    cmbWaifuDenoise->hide();
    cmbWaifuModel->hide();
    bResize = new QPushButton(QStringLiteral("Resize"), this);
    bCancelResize = new QPushButton(QStringLiteral("Cancel"), this);
    G->addWidget(cmbMethod, 2, 1, 1, 2);
    G->addWidget(cmbWaifuDenoise, 2, 3, 1, 2);
    G->addWidget(cmbWaifuModel, 2, 5);
    G->addWidget(bResize, 2, 7);
    G->addWidget(bCancelResize, 2, 8);
    G->setColumnStretch(9, 1);

    popupSizePresets = new QMenu(this);
    // Each action stores its Tag in its data, and a click passes the Tag and the caption to
    // PresetClick, which uses them to tell the three kinds of preset apart.
    auto Preset = [this](const QString& Caption, int Tag) {
        QAction* A = popupSizePresets->addAction(Caption);
        A->setData(Tag);
        connect(A, &QAction::triggered, this, [this, A] { PresetClick(A->data().toInt(), A->text()); });
    };
    Preset(QStringLiteral("Screen Size"), -1);
    popupSizePresets->addSeparator();
    Preset(QStringLiteral("25%"), 25);
    Preset(QStringLiteral("50% - Half Size"), 50);
    Preset(QStringLiteral("75%"), 75);
    Preset(QStringLiteral("100% - Original Size"), 100);
    Preset(QStringLiteral("150%"), 150);
    Preset(QStringLiteral("200% - Double Size"), 200);
    Preset(QStringLiteral("300% - Triple Size"), 300);
    popupSizePresets->addSeparator();
    // These entries have Tag 0, so PresetClick parses the size back out of the caption; each
    // caption must keep the "W * H" form.
    for (const char* S :
         {"320 * 200", "320 * 256", "640 * 480", "800 * 600", "1024 * 768", "1152 * 864", "1280 * 720", "1280 * 800",
          "1366 * 768", "1440 * 900", "1600 * 1200", "1920 * 1080", "1920 * 1200", "2048 * 1536", "2272 * 1704"})
        Preset(QString::fromLatin1(S), 0);

    // Both boxes share one handler, and it is told which box changed.
    connect(seWidth, &QSpinBox::valueChanged, this, [this] { seHeightChange(seWidth); });
    connect(seHeight, &QSpinBox::valueChanged, this, [this] { seHeightChange(seHeight); });
    connect(rbPercent, &QRadioButton::clicked, this, [this] { rbPercentClick(); });
    connect(rbPixels, &QRadioButton::clicked, this, [this] { rbPixelsClick(); });
    connect(cbPreserveRatio, &QCheckBox::clicked, this, [this] { cbPreserveRatioClick(); });
    connect(bSizePresets, &QToolButton::clicked, this, [this] { popupSizePresets->popup(QCursor::pos()); });
    connect(cmbMethod, &QComboBox::currentIndexChanged, this, [this] { cmbMethodChange(); });
    connect(bResize, &QPushButton::clicked, this, [this] { bResizeClick(); });
    connect(bCancelResize, &QPushButton::clicked, this, [this] { ClosePanel(); });
}

TFResize::~TFResize() = default;

void TFResize::SetSpin(QSpinBox* Box, int64_t Value)
{
    // The clamp comes first, so an int64 such as 5,000,000,000 becomes 999999999 instead of
    // wrapping when narrowed to int.
    Box->setValue(int(std::clamp<int64_t>(Value, Box->minimum(), Box->maximum())));
}

// The check compares text, not index, so it gives the same answer after the Waifu2X item has been
// removed.
bool TFResize::WaifuSelected() const { return cmbMethod->currentText() == QStringLiteral("Waifu2X"); }

void TFResize::FormShow()
{
    // The source is read again on every show; bResizeClick does nothing until this pointer is set.
    SourceBitmap = &Editor.GetWorkingBitmap();
    // Raised so that the spin changes below do not run the ratio logic in seHeightChange.
    SyncingSizes = true;
    OrigWidth = SourceBitmap->Width();
    OrigHeight = SourceBitmap->Height();
    // In percent mode the panel reopens at 100% on both sides; in pixel mode it reopens at the
    // original size.
    if (rbPercent->isChecked()) {
        seWidth->setValue(100);
        seHeight->setValue(100);
    } else {
        SetSpin(seWidth, OrigWidth);
        SetSpin(seHeight, OrigHeight);
    }
    SyncingSizes = false;
    // The library is probed only once per panel; after a failure the item stays removed on later
    // shows.
    if (!WaifuChecked) {
        QString Error;
        if (auto Lib = TW2xcLibrary::Load(Editor.Host.ProgramDir() + QStringLiteral("libw2xc.so"), &Error)) {
            WaifuEngine = std::make_unique<TWaifu2X>(std::move(Lib));
        } else {
            cmbMethod->removeItem(kWaifuIndex);
            // Why the method is not offered: in the log, and in the hint of the panel and its list.
            WaifuUnavailable = QStringLiteral("Waifu2X is not offered: ") + Error;
            qWarning().noquote() << WaifuUnavailable;
            setToolTip(WaifuUnavailable);
            cmbMethod->setToolTip(WaifuUnavailable);
        }
        WaifuChecked = true;
    }
    // Refreshes the method-dependent widgets and the size line for the new source.
    cmbMethodChange();
}

double TFResize::UpdateDimensions()
{
    const int W = OrigWidth, H = OrigHeight;
    // A field emptied while typing, or a source without size, returns 0 and leaves NewWidth and
    // NewHeight as they were.
    if (seWidth->cleanText().isEmpty() || seHeight->cleanText().isEmpty() || W <= 0 || H <= 0)
        return 0;
    int64_t Nw = seWidth->value(), Nh = seHeight->value();
    // Example: 50% of a 1000 x 600 source gives 500 x 300.
    if (rbPercent->isChecked()) {
        Nw = RoundI64(double(seWidth->value()) / 100.0 * W);
        Nh = RoundI64(double(seHeight->value()) / 100.0 * H);
    }
    lDimensions->setText(QString::asprintf("Original size: %d x %d (%4.2f MP)", W, H, double(W) * H / 1000000.0) +
                         QStringLiteral("   -   ") +
                         QString::asprintf("New size: %lld x %lld (%4.2f MP)", (long long)Nw, (long long)Nh,
                                           double(Nw) * double(Nh) / 1000000.0));
    NewWidth = Nw;
    NewHeight = Nh;
    // The ratio is taken on the larger new side. For 1600 x 1200 made from 800 x 600, Nh < Nw, so
    // the result is 1600 / 800 = 2.0. When the new sides are equal, the height ratio is used.
    return Nh < Nw ? double(Nw) / W : double(Nh) / H;
}

void TFResize::seHeightChange(QSpinBox* Sender)
{
    // Skips changes the panel makes itself, which also stops the partner box's change from coming
    // back here.
    if (SyncingSizes)
        return;
    const int W = OrigWidth, H = OrigHeight;
    if (W > 0 && H > 0 && Sender) {
        // An empty field while the user is typing has no value to follow yet.
        if (Sender->cleanText().isEmpty())
            return;
        const int V = Sender->value();
        if (V <= 0)
            return;
        // In percent mode both sides take the same percentage, which keeps the ratio by itself. In
        // pixel mode the other side follows the original ratio: an 800 x 600 source with its
        // height set to 300 gets a width of 800 / 600 × 300 = 400.
        if (cbPreserveRatio->isChecked()) {
            SyncingSizes = true;
            if (rbPercent->isChecked())
                (Sender == seHeight ? seWidth : seHeight)->setValue(V);
            else if (Sender == seHeight)
                SetSpin(seWidth, RoundI64(double(W) / H * V));
            else
                SetSpin(seHeight, RoundI64(V * (double(H) / W)));
            SyncingSizes = false;
        }
    }
    // This runs even with the ratio off, so the size line, NewWidth and NewHeight follow every
    // edit.
    UpdateDimensions();
}

void TFResize::rbPercentClick()
{
    // Guards the divisions by the original size below.
    if (OrigWidth <= 0 || OrigHeight <= 0)
        return;
    SyncingSizes = true;
    // The last pixel size becomes whole percents: 400 of 800 becomes 50. Because percents are
    // whole, 333 of 1000 becomes 33, and UpdateDimensions then gives 330.
    SetSpin(seWidth, RoundI64(double(NewWidth) / OrigWidth * 100));
    SetSpin(seHeight, RoundI64(double(NewHeight) / OrigHeight * 100));
    SyncingSizes = false;
    UpdateDimensions();
}

void TFResize::rbPixelsClick()
{
    // NewWidth and NewHeight still hold the pixel size the percent values produced, so the boxes
    // show exactly that size.
    SyncingSizes = true;
    SetSpin(seWidth, NewWidth);
    SetSpin(seHeight, NewHeight);
    SyncingSizes = false;
    UpdateDimensions();
}

void TFResize::cbPreserveRatioClick()
{
    // Only checking the box acts; unchecking leaves both sizes as they are.
    if (!cbPreserveRatio->isChecked() || OrigHeight <= 0)
        return;
    // The width is derived again from the height. When the value actually changes, it goes through
    // seHeightChange, which derives the height again from it and refreshes the size line.
    if (rbPercent->isChecked())
        seWidth->setValue(seHeight->value());
    else
        SetSpin(seWidth, RoundI64(seHeight->value() * (double(OrigWidth) / OrigHeight)));
}

void TFResize::PresetClick(int Tag, const QString& Caption)
{
    if (Tag == -1) {
        // When there is no primary screen, 1920 x 1080 is used.
        const QScreen* S = QGuiApplication::primaryScreen();
        const QSize Size = S ? S->size() : QSize(1920, 1080);
        // setChecked emits no clicked signal, so the switch to pixels is run directly.
        rbPixels->setChecked(true);
        rbPixelsClick();
        // With the ratio kept, only the height is set and seHeightChange derives the width;
        // otherwise both sides come from the screen.
        if (!cbPreserveRatio->isChecked())
            seWidth->setValue(Size.width());
        seHeight->setValue(Size.height());
    } else if (Tag > 0) {
        // Both boxes get the same percentage with the ratio logic off, so the preset applies to
        // each side whatever the check box says.
        rbPercent->setChecked(true);
        SyncingSizes = true;
        seWidth->setValue(Tag);
        seHeight->setValue(Tag);
        SyncingSizes = false;
        UpdateDimensions();
    } else {
        QString Text = Caption;
        // Drops any '&' shortcut marks that may appear in the action's text.
        Text.remove(QLatin1Char('&'));
        // The search starts at index 1, and the test Star >= 1 rejects a caption with no '*', for
        // which indexOf gives -1.
        const int Star = Text.indexOf(QLatin1Char('*'), 1);
        if (Star < 1)
            return;
        // A fixed W x H need not match the source's ratio, so ratio keeping is turned off before
        // both sides are set.
        cbPreserveRatio->setChecked(false);
        rbPixels->setChecked(true);
        SyncingSizes = true;
        // "640 * 480" splits into "640 " and " 480", which are trimmed to 640 and 480.
        seWidth->setValue(Text.left(Star).trimmed().toInt());
        seHeight->setValue(Text.mid(Star + 1).trimmed().toInt());
        SyncingSizes = false;
        UpdateDimensions();
    }
}

void TFResize::cmbMethodChange()
{
    // Waifu2X forces the ratio check on. setChecked emits no clicked signal, so
    // cbPreserveRatioClick is called here to derive the width again.
    if (WaifuSelected()) {
        cbPreserveRatio->setChecked(true);
        cbPreserveRatioClick();
        // The method combo is narrower while the two Waifu2X combos are shown beside it.
        cmbMethod->setFixedWidth(97);
        cmbWaifuDenoise->show();
        cmbWaifuModel->show();
    } else {
        cmbMethod->setFixedWidth(117);
        cmbWaifuDenoise->hide();
        cmbWaifuModel->hide();
        bResize->setEnabled(true);
    }
    // The size line follows the method change.
    UpdateDimensions();
}

void TFResize::bResizeClick()
{
    // There is nothing to resize before FormShow has set the source.
    if (!SourceBitmap)
        return;
    // Refreshes NewWidth and NewHeight from the boxes and returns the scale that Waifu2X is given.
    const double Scale = UpdateDimensions();
    // 64-bit sizes with a cap: nothing is allocated for a size that cannot be made.
    int64_t Nw = NewWidth, Nh = NewHeight;
    // For Waifu2X, Nw and Nh are passed to ResultSize together with the original size and the
    // scale, and the limits below apply to the values they hold afterwards.
    if (WaifuSelected())
        TWaifu2X::ResultSize(OrigWidth, OrigHeight, Scale, Nw, Nh);
    // Each side is tested against 65535 first, so Nw * Nh is at most about 4.3e9 and cannot
    // overflow int64. MaxPixels is 2^28 = 268,435,456, so 20000 x 20000 (4e8 pixels) is refused.
    if (Nw <= 0 || Nh <= 0 || Nw > 65535 || Nh > 65535 || Nw * Nh > MaxPixels) {
        Prompter().MessageBox(QStringLiteral("Resize"),
                              QStringLiteral("The new size %1 x %2 is too large: a picture may have at most %3 "
                                             "pixels and 65535 on each side.")
                                  .arg(NewWidth)
                                  .arg(NewHeight)
                                  .arg(MaxPixels),
                              TMsgIcon::Error, mbOK);
        return;
    }
    if (!WaifuSelected()) {
        std::unique_ptr<TBitmap32> Result;
        {
            TBusyCursor Wait;
            Result = std::make_unique<TBitmap32>(int(Nw), int(Nh));
            // Indices 0 to 4 are the five resamplers in the list's order, and the clamp keeps the
            // index among them.
            SetBitmapResampler(SourceBitmap, TResamplerKind(std::clamp(cmbMethod->currentIndex(), 0, 4)));
            // Copied, alpha and all, not blended over the new bitmap's black.
            const TDrawMode Mode = SourceBitmap->DrawMode;
            SourceBitmap->DrawMode = TDrawMode::dmOpaque;
            Result->Draw(Result->BoundsRect(), SourceBitmap->BoundsRect(), *SourceBitmap);
            // The source gets its own draw mode back, and the result takes the same mode.
            SourceBitmap->DrawMode = Mode;
            Result->DrawMode = Mode;
        }
        // The panel closes first, then the editor receives the bitmap; Result is freed when this
        // function returns.
        ClosePanel();
        Editor.ApplyBitmap(Result.get(), true);
        return;
    }
    // With Waifu2X selected but no engine, the click does nothing.
    if (!WaifuEngine)
        return;
    // The models are loaded on a Waifu2X resize, not when the panel is shown.
    if (!WaifuEngine->ModelsLoaded) {
        lDimensions->setText(QStringLiteral("Initializing Waifu2X library..."));
        // repaint paints at once; the blocking load below would hold back a deferred update until
        // it finished.
        lDimensions->repaint();
        QString Folder = Editor.Host.ProgramDir() + QStringLiteral("data/waifu2x/");
        if (QDir(Folder).exists()) {
            // Model index 1 picks the photo set and any other index picks the line-art set; the
            // base folder is used when that subfolder is missing.
            const QString Sub = Folder + (cmbWaifuModel->currentIndex() == 1 ? QStringLiteral("photo/")
                                                                             : QStringLiteral("anime_style_art_rgb/"));
            if (QDir(Sub).exists())
                Folder = Sub;
        } else {
            Prompter().MessageBox(QStringLiteral("Models missing"), QStringLiteral("Waifu2X model files missing!"),
                                  TMsgIcon::Error, mbOK);
            // Restores the size line that the status text replaced.
            UpdateDimensions();
            return;
        }
        bool Loaded = false;
        QString Why;
        {
            TBusyCursor Wait;
            Loaded = WaifuEngine->LoadModels(Folder, 1, &Why);
        }
        if (!Loaded) {
            Prompter().MessageBox(QStringLiteral("Init Error"),
                                  TError{QStringLiteral("Waifu2X initialization failed!"), Why, {}}.FullText(),
                                  TMsgIcon::Error, mbOK);
            UpdateDimensions();
            return;
        }
    }
    WaifuEngine->DenoiseLevel = cmbWaifuDenoise->currentIndex();
    WaifuEngine->Scale = Scale;
    // The block size is 1024 when the smaller side is at least 1024 and 512 otherwise: 1920 x 1080
    // gives 1024, and 800 x 600 gives 512.
    WaifuEngine->BlockSize = std::min(SourceBitmap->Width(), SourceBitmap->Height()) >= 1024 ? 1024 : 512;
    lDimensions->setText(QStringLiteral("Processing image..."));
    lDimensions->repaint();
    std::unique_ptr<TBitmap32> Result;
    QString Why;
    {
        TBusyCursor Wait;
        Result = WaifuEngine->Convert(SourceBitmap, &Why);
    }
    // Brings back the size line that "Processing image..." replaced.
    UpdateDimensions();
    if (Result) {
        ClosePanel();
        Editor.ApplyBitmap(Result.get(), true);
        return;
    }
    // On failure, the reason Convert gave is shown and the panel closes without applying anything.
    Prompter().MessageBox(QStringLiteral("Error"), TError{QStringLiteral("Resize failed!"), Why, {}}.FullText(),
                          TMsgIcon::Error, mbOK);
    ClosePanel();
}
