/*
 * Shows a run of file-name conflicts in a modal dialog, one conflict at a time, with the existing
 * file on the left and the incoming file on the right. The dialog and the run talk both ways. The
 * constructor installs ShowConflict as the run's OnShow callback, and each button hands its
 * TConflictAnswer to the run through Press, which closes the dialog once the run reports Done.
 * Showing the window schedules Start, which asks the run for its first conflict; Escape or the
 * window manager's close answers Cancel. DialogConflictPrompt wraps all this as an
 * IFilenameConflictPrompt, lifting the dialog above any stays-on-top window first.
 */
#include "Form.Filename.Conflict.h"

#include "TBitmap32.h"
#include "TImgView32.h"
#include "ImageFiles.h"
#include "vdFilenameConflict.h"
#include "FittedLoading.h"
#include "vdImageItem.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Resampler kind passed both to the fitted load and to the bitmap handed to the view, so both
// steps use the same kind.
constexpr TResamplerKind kCosine = 3;
constexpr int kMargin = 8;
// Height kept free at the dialog's bottom for the answer buttons; LayoutBoxes subtracts it from
// the side boxes and centres the buttons inside it.
constexpr int kButtonRow = 44;

QPushButton* MakeButton(QWidget* Parent, const char* Name, const QString& Caption, const QString& Hint = {})
{
    auto* b = new QPushButton(Caption, Parent);
    b->setObjectName(QLatin1String(Name));
    // Not auto-default, so focus on a button does not make Enter press it; Enter goes to the
    // dialog's one default button, bCancel.
    b->setAutoDefault(false);
    if (!Hint.isEmpty())
        b->setToolTip(Hint);
    return b;
}

// One side: a row of buttons, the path, the preview and the information label.
QGroupBox* MakeSide(QWidget* Parent, const char* Name, const QString& Title, QPushButton*& Delete, QPushButton*& Rename,
                    QPushButton*& Fix, QLineEdit*& Path, TImgView32*& View, QLabel*& Info, const char* Suffix)
{
    auto* box = new QGroupBox(Title, Parent);
    box->setObjectName(QLatin1String(Name));
    // Child names are a prefix plus Suffix, so the "L" side gets bDeleteL, eFilenameL, ViewL and
    // lDataL, the same names as the dialog members that receive the widgets through the reference
    // parameters.
    const QByteArray s(Suffix);
    Delete = MakeButton(box, ("bDelete" + s).constData(), QStringLiteral("Delete"),
                        QStringLiteral("Delete the file from disk"));
    Rename = MakeButton(box, ("bRename" + s).constData(), QStringLiteral("Rename"), QStringLiteral("Rename the file"));
    Fix = MakeButton(box, ("bFixName" + s).constData(), QStringLiteral("Fix"),
                     QStringLiteral("Automatically fix the incorrect file extension"));
    // No fix is defined: the button only shows that the extension does not fit the content.
    Fix->setEnabled(false);
    Path = new QLineEdit(box);
    Path->setObjectName(QLatin1String("eFilename" + s));
    Path->setReadOnly(true);
    View = new TImgView32(box);
    View->setObjectName(QLatin1String("View" + s));
    View->SetScaleMode(TScaleMode::smOptimal);
    Info = new QLabel(box);
    Info->setObjectName(QLatin1String("lData" + s));
    Info->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* row = new QHBoxLayout;
    row->addWidget(Delete);
    row->addWidget(Rename);
    row->addWidget(Fix);
    row->addStretch(1);
    auto* column = new QVBoxLayout(box);
    column->addLayout(row);
    column->addWidget(Path);
    // Stretch factor 1: the preview takes all extra height, while the buttons, path and label keep
    // their natural heights.
    column->addWidget(View, 1);
    column->addWidget(Info);
    return box;
}

class TDialogPrompt : public IFilenameConflictPrompt {
public:
    void Run(TFilenameConflict& Conflicts) override
    {
        // A fresh dialog for each run, parented to the active window and destroyed when Run
        // returns, which also clears the run's OnShow.
        TFFilenameConflict dialog(Conflicts, QApplication::activeWindow());
        // Must come before Execute, because in Qt changing the window flags of a widget that is
        // already shown hides it.
        KeepAboveStayingWindows(dialog);
        dialog.Execute();
    }
};

} // namespace

TFFilenameConflict::TFFilenameConflict(TFilenameConflict& Conflicts, QWidget* Parent) : QDialog(Parent), run_(Conflicts)
{
    setObjectName(QStringLiteral("FFilenameConflict"));
    setWindowTitle(QStringLiteral("Filename Conflict"));
    setMinimumSize(550, 460);
    resize(760, 560);

    BoxL = MakeSide(this, "BoxL", QStringLiteral("Replace"), bDeleteL, bRenameL, bFixNameL, eFilenameL, ViewL, lDataL,
                    "L");
    BoxR =
        MakeSide(this, "BoxR", QStringLiteral("With"), bDeleteR, bRenameR, bFixNameR, eFilenameR, ViewR, lDataR, "R");
    bReplace = MakeButton(this, "bReplace", QStringLiteral("Replace  "));
    bReplaceAll = MakeButton(this, "bReplaceAll", QStringLiteral("Replace All"));
    bSkip = MakeButton(this, "bSkip", QStringLiteral("Skip  "));
    bSkipAll = MakeButton(this, "bSkipAll", QStringLiteral("Skip All"));
    bCancel = MakeButton(this, "bCancel", QStringLiteral("Cancel"));
    // Cancel is the only default button, so a stray Enter answers Cancel rather than replacing or
    // deleting anything.
    bCancel->setDefault(true);
    // Hidden until ShowConflict finds that a side's extension does not fit its content.
    bFixNameL->setVisible(false);
    bFixNameR->setVisible(false);

    const std::pair<QPushButton*, TConflictAnswer> answers[] = {
        {bReplace, TConflictAnswer::Replace},     {bReplaceAll, TConflictAnswer::ReplaceAll},
        {bSkip, TConflictAnswer::Skip},           {bSkipAll, TConflictAnswer::SkipAll},
        {bCancel, TConflictAnswer::Cancel},       {bDeleteL, TConflictAnswer::DeleteLeft},
        {bDeleteR, TConflictAnswer::DeleteRight}, {bRenameL, TConflictAnswer::RenameLeft},
        {bRenameR, TConflictAnswer::RenameRight},
    };
    // The answer is captured by value for each connection; it travels as an int through Press and
    // is cast back there.
    for (const auto& [button, answer] : answers)
        connect(button, &QPushButton::clicked, this, [this, a = answer] { Press(int(a)); });

    // The run calls OnShow to have its open conflict displayed; the destructor removes the
    // callback so the run cannot call into a destroyed dialog.
    run_.OnShow = [this] { ShowConflict(); };
    // The side boxes and answer buttons are placed by hand, not by a layout, so resizeEvent
    // repeats this placement.
    LayoutBoxes();
}

// Clearing OnShow keeps the run, which outlives the dialog, from holding a callback into freed
// memory.
TFFilenameConflict::~TFFilenameConflict() { run_.OnShow = nullptr; }

void TFFilenameConflict::Start()
{
    // Only the first call acts, since showEvent can fire more than once.
    if (started_)
        return;
    started_ = true;
    lDataL->clear();
    lDataR->clear();
    // False from Next means no conflict is left, and the dialog closes as accepted without waiting
    // for a button.
    if (!run_.Next())
        done(QDialog::Accepted);
}

void TFFilenameConflict::Execute()
{
    // A run that is already finished needs no dialog at all.
    if (run_.Done)
        return;
    exec();
    // Closed by the window manager: the conflicts left are left alone.
    if (!run_.Done)
        run_.Answer(TConflictAnswer::Cancel);
}

void TFFilenameConflict::reject()
{
    // Escape and the title bar's close end up here: the run gets Cancel before the dialog closes.
    run_.Answer(TConflictAnswer::Cancel);
    QDialog::reject();
}

void TFFilenameConflict::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // A zero timer defers Start to the event loop, so it runs after the show has finished and a
    // close from Start happens once the window is up.
    if (!started_)
        QTimer::singleShot(0, this, [this] { Start(); });
}

void TFFilenameConflict::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    LayoutBoxes();
}

void TFFilenameConflict::LayoutBoxes()
{
    const int w = width(), h = height();
    // Two equal boxes: at 760x560, boxWidth = 380 - 18 = 362 and boxHeight = 560 - 8 - 44 = 508;
    // BoxR starts at 8 + 362 + 8 = 378 and ends at 740.
    const int boxWidth = w / 2 - 18;
    const int boxHeight = std::max(0, h - kMargin - kButtonRow);
    BoxL->setGeometry(kMargin, kMargin, boxWidth, boxHeight);
    BoxR->setGeometry(BoxL->x() + boxWidth + 8, kMargin, boxWidth, boxHeight);
    // The answers in a row below the two sides, centred.
    QPushButton* row[] = {bReplace, bReplaceAll, bSkip, bSkipAll, bCancel};
    int total = 0;
    for (QPushButton* b : row)
        total += b->sizeHint().width();
    // Five buttons need four 6-pixel gaps, 24 pixels in all.
    total += 6 * (int(std::size(row)) - 1);
    // Centred, but never starting left of the margin when the dialog is narrower than the row.
    int x = std::max(kMargin, (w - total) / 2);
    // Centred vertically in the reserved strip: with a 30-pixel button and h = 560, y = 516 + 7 =
    // 523.
    const int y = h - kButtonRow + (kButtonRow - bReplace->sizeHint().height()) / 2;
    for (QPushButton* b : row) {
        b->setGeometry(x, y, b->sizeHint().width(), b->sizeHint().height());
        x += b->sizeHint().width() + 6;
    }
}

void TFFilenameConflict::Press(int Answer)
{
    run_.Answer(TConflictAnswer(Answer));
    // Only an answer that finishes the run closes the dialog; otherwise it stays open for whatever
    // the run shows next.
    if (run_.Done)
        done(QDialog::Accepted);
}

void TFFilenameConflict::LoadConflictPreview(const QString& FileName, TImgView32& View, int& Width, int& Height)
{
    // Fallback size when there is no primary screen.
    QSize screen(1024, 768);
    if (const QScreen* s = QGuiApplication::primaryScreen())
        screen = s->size();
    // The box is half the primary screen, at least 1x1 each way: a 1920x1080 screen gives a
    // 960x540 box.
    std::unique_ptr<TBitmap32> bitmap;
    // In: the box; out: the picture's own size.
    Width = std::max(1, screen.width() / 2);
    Height = std::max(1, screen.height() / 2);
    TFittedImageInfo info;
    // When the fitted load fails or yields no bitmap, the whole file is loaded instead and its own
    // dimensions are reported; if that also fails, Width and Height stay 0.
    if (!LoadImageFitted(FileName, bitmap, &info, kCosine, Width, Height, 0, 0, false, true).Ok() || !bitmap) {
        bitmap.reset();
        Width = 0;
        Height = 0;
        if (LoadBitmapFile(bitmap, FileName).Ok() && bitmap) {
            Width = bitmap->Width();
            Height = bitmap->Height();
        }
    }
    // The view always receives a bitmap, an empty one when neither load produced a picture.
    TBitmap32 shown = bitmap ? std::move(*bitmap) : TBitmap32();
    SetBitmapResampler(&shown, kCosine);
    View.SetBitmap(std::move(shown));
}

void TFFilenameConflict::ShowConflict()
{
    setWindowTitle(run_.Caption());
    eFilenameR->setText(run_.RightPath);
    eFilenameL->setText(run_.LeftPath);
    int lw = 0, lh = 0, rw = 0, rh = 0;
    // The sizes that the loads report feed the information texts built below.
    LoadConflictPreview(run_.LeftPath, *ViewL, lw, lh);
    LoadConflictPreview(run_.RightPath, *ViewR, rw, rh);
    InfoL = BuildConflictInfo(run_.LeftItem.get(), run_.LeftPath, lw, lh);
    InfoR = BuildConflictInfo(run_.RightItem, run_.RightPath, rw, rh);
    // The label breaks lines at the line feeds.
    lDataL->setText(QString(InfoL).remove(QLatin1Char('\r')));
    lDataR->setText(QString(InfoR).remove(QLatin1Char('\r')));
    // Preset to true, so a side's Fix button stays hidden unless detection clears the flag; only
    // the flag is used, not the detected type.
    bool matchesL = true, matchesR = true;
    (void)DetectImageType(run_.LeftPath, matchesL);
    (void)DetectImageType(run_.RightPath, matchesR);
    bFixNameL->setVisible(!matchesL);
    bFixNameR->setVisible(!matchesR);
}

void KeepAboveStayingWindows(QDialog& Dialog)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Only other visible top-level windows count; the dialog itself is excluded.
    const bool staying = std::any_of(windows.begin(), windows.end(), [&](const QWidget* w) {
        return w != &Dialog && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
    // Only ever turns the flag on; with no such window, the dialog keeps its flags.
    if (staying)
        Dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

IFilenameConflictPrompt& DialogConflictPrompt()
{
    // One shared, stateless prompt, built on first use; each Run makes its own dialog.
    static TDialogPrompt prompt;
    return prompt;
}
