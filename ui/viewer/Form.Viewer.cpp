// TFViewer: creation, showing and closing, the item shown (labels, tag marker), resizing,
// suspend and resume, and the connection to the core.
#include "Form.Viewer.h"

#include "IPrompter.h"
#include "GifPlayback.h"
#include "ImageFiles.h"
#include "TextHelpers.h"
#include "Seams.h"
#include "TBitmap32.h"
#include "TImgView32.h"
#include "ImgViewTarget.h"
#include "ViewerCursors.h"
#include "vdImageItem.h"
#include "vdPreviewLoader.h"
#include "vdVireldo.h"

#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

namespace {

// The tag marker's picture: a yellow tag with a dark frame.
QPixmap TagPixmap()
{
    // The pixmap is 22 by 22 to match the marker label's fixed size, and its transparent fill lets
    // only the tag and its dot cover the picture. The 17-pixel square starts at 2.5, so its
    // 1.5-pixel outline ends near 20.25 and stays inside the pixmap.
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(QColor(250, 200, 30));
    p.drawRoundedRect(QRectF(2.5, 2.5, 17, 17), 3, 3);
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(QPointF(7, 7), 1.8, 1.8);
    return pm;
}

} // namespace

// The window is frameless and stays on top. With WA_OpaquePaintEvent and WA_NoSystemBackground
// set, Qt does not clear the window before painting, so the paint code must cover every pixel
// itself.
TFViewer::TFViewer(TVireldo& Core, QWidget* Parent) : QWidget(Parent), FCore(Core)
{
    setObjectName(QStringLiteral("FViewer"));
    setWindowTitle(QStringLiteral("Vireldo"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 128)); // navy
    setPalette(pal);
    LoadViewerCursors();
    BuildWidgets();
    // The target wraps *FView, so it can only be made after BuildWidgets has created View.
    FViewTarget = std::make_unique<TImgViewTarget>(*FView);
    InstallDefaultHooks();
    SetFormCursor(crViewerCross);
}

TFViewer::~TFViewer()
{
    // A pending decode is cancelled first. FormClose returns at once when the viewer is not open.
    // The core's viewer target is cleared only while it still points at this viewer's target, so a
    // target set by another owner stays in place.
    CancelOwnLoad();
    FormClose();
    ReleaseOwnGif();
    if (FCore.Preview().ViewerTarget() == FViewTarget.get())
        FCore.Preview().SetViewerTarget(nullptr);
}

void TFViewer::BuildWidgets()
{
    FView = new TImgView32(this);
    FView->setObjectName(QStringLiteral("View"));
    FView->SetColor(clBlack32);
    FView->SetBitmapAlign(TBitmapAlign::baCenter);
    FView->SetScaleMode(TScaleMode::smScale);
    FView->SetScrollBarsVisible(false);
    FView->setFrameShape(QFrame::NoFrame);
    FView->installEventFilter(this);
    FView->viewport()->installEventFilter(this);
    // Resampler 0 is where View starts. FormShow installs the configured upscale resampler on the
    // non-accelerated path.
    SetBitmapResampler(&FView->Bitmap(), 0);
    // On a left double click, ViewDblClick returning true means the viewer closed, so handling
    // ends there. Any other press, including a double click inside a zone, goes on to
    // ViewMouseDown.
    FView->OnMouseDown = [this](TMouseButton Button, TShiftState Shift, int X, int Y) {
        Guard([&] {
            if ((Shift & ssDouble) && Button == TMouseButton::Left && ViewDblClick(X, Y))
                return;
            ViewMouseDown(Button, Shift, X, Y);
        });
    };
    FView->OnMouseWheel = [this](TShiftState Shift, int WheelDelta, TPoint) {
        Guard([&] { FormMouseWheel(Shift, WheelDelta); });
        // The wheel is reported as handled even when Guard caught an exception.
        return true;
    };

    FToolbarTop = new QToolBar(this);
    FToolbarTop->setObjectName(QStringLiteral("ToolbarTop"));
    FToolbarTop->setMovable(false);
    FToolbarTop->setFloatable(false);
    FToolbarTop->setAutoFillBackground(true);
    FToolbarTop->setMouseTracking(true);
    FToolbarTop->installEventFilter(this);
    // The toolbar starts hidden. resizeEvent keeps it across the top edge at its preferred height.
    FToolbarTop->hide();

    FActPrevious = new QAction(QStringLiteral("Previous"), this);
    FActPrevious->setObjectName(QStringLiteral("actPrevious"));
    FActPrevious->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    connect(FActPrevious, &QAction::triggered, this, [this] { Guard([this] { actPreviousExecute(); }); });
    FActNext = new QAction(QStringLiteral("Next"), this);
    FActNext->setObjectName(QStringLiteral("actNext"));
    FActNext->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    connect(FActNext, &QAction::triggered, this, [this] { Guard([this] { actNextExecute(); }); });
    FToolbarTop->addAction(FActPrevious);
    FToolbarTop->addAction(FActNext);
    FToolbarTop->addSeparator();

    // The main window's file actions, suspended around.
    auto fileAction = [this](const char* Name, const QString& Caption, const QString& Hint,
                             std::function<void()> TFViewerHooks::*Hook) {
        // Hook is a pointer to a member of TFViewerHooks, so the click reads Hooks when it
        // happens, and a hook assigned after construction still runs. An empty hook returns before
        // Suspend, so nothing is stopped or refocused.
        QAction* a = FToolbarTop->addAction(Caption);
        a->setObjectName(QString::fromLatin1(Name));
        a->setToolTip(Hint);
        connect(a, &QAction::triggered, this, [this, Hook] {
            Guard([&] {
                if (!(Hooks.*Hook))
                    return;
                // While the main window's dialog is up, the timer and the mouse-move handler stay
                // off. Both Suspend and Resume do nothing outside viewer mode.
                Suspend();
                (Hooks.*Hook)();
                Resume();
                // A rename changes the shown item in place: its labels follow.
                ShowItemInfo();
            });
        });
        return a;
    };
    fileAction("bRename", QStringLiteral("Rename"), QStringLiteral("Rename"), &TFViewerHooks::Rename);
    fileAction("SpTBXItem6", QStringLiteral("Copy"), QStringLiteral("Copy To..."), &TFViewerHooks::CopyTo);
    fileAction("SpTBXItem5", QStringLiteral("Move"), QStringLiteral("Move To..."), &TFViewerHooks::MoveTo);
    QAction* del = FToolbarTop->addAction(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Delete"));
    del->setObjectName(QStringLiteral("bDelete"));
    del->setToolTip(QStringLiteral("Delete File"));
    connect(del, &QAction::triggered, this, [this] { Guard([this] { bDeleteClick(); }); });
    FToolbarTop->addSeparator();

    // Each label sits inside the toolbar with 8 pixels of margin on the left and on the right.
    auto label = [this](const char* Name, const QString& Caption) {
        auto* l = new QLabel(Caption, FToolbarTop);
        l->setObjectName(QString::fromLatin1(Name));
        l->setContentsMargins(8, 0, 8, 0);
        FToolbarTop->addWidget(l);
        return l;
    };
    FFileSize = label("lFileSize", QStringLiteral("0 KB"));
    FFileDimensions = label("lFileDimensions", QStringLiteral("0 x 0"));
    FFilename = label("lFilename", QStringLiteral("Filename"));
    FFilename->setCursor(Qt::PointingHandCursor);
    // The filter routes the name label's events to this viewer's eventFilter.
    FFilename->installEventFilter(this);

    // The expanding spacer takes the free width, which pushes Close to the right end of the
    // toolbar.
    auto* spacer = new QWidget(FToolbarTop);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    FToolbarTop->addWidget(spacer);
    QAction* close =
        FToolbarTop->addAction(style()->standardIcon(QStyle::SP_TitleBarCloseButton), QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("bClose"));
    close->setToolTip(QStringLiteral("Close"));
    // CloseViewer is not wrapped in Guard here. close() reaches FormClose through closeEvent,
    // which guards it.
    connect(close, &QAction::triggered, this, [this] { CloseViewer(); });

    // The marker is a child of the viewer, not of the toolbar, so it stays visible while the
    // toolbar is hidden. resizeEvent pins it to the bottom-left corner.
    auto* tag = new QLabel(this);
    tag->setObjectName(QStringLiteral("picTagged"));
    tag->setPixmap(TagPixmap());
    tag->setFixedSize(22, 22);
    tag->hide();
    FPicTagged = tag;

    FTimer = new QTimer(this);
    FTimer->setObjectName(QStringLiteral("Timer"));
    // The timer is only configured here. FormShow and Resume start it, and FormClose and Suspend
    // stop it.
    FTimer->setInterval(10);
    connect(FTimer, &QTimer::timeout, this, [this] { Guard([this] { TimerTimer(); }); });
}

void TFViewer::InstallDefaultHooks()
{
    // Setting Key to 0 tells the caller the core consumed the key. Replacing Hooks.CoreKeyDown
    // drops this default.
    Hooks.CoreKeyDown = [this](int& Key, TShiftState Shift) {
        if (FCore.KeyDown(Key, Shift))
            Key = 0;
    };
}

void TFViewer::Guard(const std::function<void()>& F)
{
    // Only std::exception is caught; any other exception type passes through. The message box is
    // shown between Suspend and Resume, so the timer does not tick under the dialog.
    try {
        F();
    } catch (const std::exception& E) {
        // Commands report their failures as values: what arrives here is a fault of the program.
        qWarning().noquote() << "Unexpected exception in the viewer:" << QString::fromUtf8(E.what());
        Suspend();
        Prompter().MessageBox(QStringLiteral("Vireldo"), QString::fromUtf8(E.what()), TMsgIcon::Error, mbOK);
        Resume();
    }
}

QRect TFViewer::ScreenRect() const
{
    const TPoint size = FCore.Preview().ScreenSize();
    if (size.X > 0 && size.Y > 0)
        return QRect(0, 0, size.X, size.Y);
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry() : rect();
}

bool TFViewer::TimerActive() const { return FTimer->isActive(); }

// --- Opening and closing

void TFViewer::OpenViewer()
{
    // With no focused item the viewer is not shown at all.
    if (!FCore.Selection().Focused())
        return;
    // Geometry is set only on the first show. FormShow sets it again anyway.
    if (!isVisible())
        setGeometry(ScreenRect());
    show();
    // show() delivers showEvent at once, so FormShow has run by now and viewer mode is on. The
    // focused item is read again and loaded.
    if (FCore.Selection().Focused())
        FCore.ViewerLoad(FCore.Selection().Focused(), true);
}

void TFViewer::CloseViewer()
{
    // A visible viewer reaches FormClose through closeEvent. A hidden one calls FormClose
    // directly, which does nothing when the viewer is not open.
    if (isVisible())
        close();
    else
        FormClose();
}

void TFViewer::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // FOpen keeps a second show, such as a restore after minimising, from running FormShow again.
    if (!FOpen)
        Guard([this] { FormShow(); });
}

void TFViewer::closeEvent(QCloseEvent* Event)
{
    // FormClose clears FOpen before the base handler hides the widget, so the hideEvent that
    // follows does not close a second time.
    Guard([this] { FormClose(); });
    QWidget::closeEvent(Event);
}

void TFViewer::hideEvent(QHideEvent* Event)
{
    QWidget::hideEvent(Event);
    // Hidden by the program (not minimised by the window system): closed as well.
    if (FOpen && !Event->spontaneous())
        Guard([this] { FormClose(); });
}

void TFViewer::FormShow()
{
    // The acceleration setting is read once per show, and the path stays fixed until the viewer
    // closes.
    FAccelerated = FCore.Acceleration.Enabled;
    if (FCore.Tablet.DisableScreenRotation)
        SetScreenAutoRotation(false);
    setGeometry(ScreenRect());
    SetFormCursor(crViewerCross);
    FResizeConnected = false;
    // FResizeConnected is false during this resize, so it neither drops the memory cache nor
    // reloads the item. It becomes true at the end of FormShow.
    FormResize(false);
    FMouseButton = 0;
    // FOpen is set before the path setup and the core hooks, which ShowItemInfo depends on.
    FOpen = true;
    // On the accelerated path View is hidden and the widget paints itself. The old QImage is
    // dropped so the previous picture never flashes. The other path shows View with the configured
    // upscale resampler.
    if (FAccelerated) {
        // The canvas is this widget's own painter: it can always be made.
        FDisplay.D2DBitmap = QImage();
        FView->hide();
        setFocus();
    } else {
        SetBitmapResampler(&FView->Bitmap(), FCore.Scaling.Up.Resampler);
        FView->Changed();
        FView->show();
        FView->setFocus();
    }
    // View becomes the core's drawing target before viewer mode starts.
    FCore.Preview().SetViewerTarget(FViewTarget.get());
    FCore.EnterViewerMode(FView);
    ConnectMouseMoves(true);
    if (FCore.Tablet.Gestures) {
        FView->grabGesture(Qt::PinchGesture);
        FView->viewport()->grabGesture(Qt::PinchGesture);
        FView->setCursor(ViewerCursor(crViewerCross));
    }
    // The form grabs pinch gestures on both paths. View and its viewport grab them only when
    // tablet gestures are enabled.
    grabGesture(Qt::PinchGesture);
    // These two core events are set here and cleared in FormClose, so the core reaches the viewer
    // only while it is open.
    FCore.Events().OnViewerItemShown = [this](const TImageItem* Item) { Guard([&] { SetItem(Item); }); };
    // A rename (from the toolbar, a key or a script) shows at once.
    FCore.Events().OnFocusedPathChanged = [this](const TImageItem&) { ShowItemInfo(); };
    FResizeConnected = true;
    raise();
    activateWindow();
    // The first timer tick only focuses the window, and the idle pointer count starts from zero.
    FFocusPending = true;
    FIdleTicks = 0;
    FTimer->start();
}

void TFViewer::FormClose()
{
    if (!FOpen)
        return;
    // FOpen is cleared first, so a nested call, for example from hideEvent, returns at once.
    FOpen = false;
    if (FCore.Tablet.DisableScreenRotation)
        SetScreenAutoRotation(true);
    // The decode and the GIF player are released before the frame is reset, because the player may
    // still be drawing into GifFrame.
    CancelOwnLoad();
    ReleaseOwnGif();
    FDisplay.GifFrame.reset();
    FTimer->stop();
    FAnimating = false;
    ConnectMouseMoves(false);
    FCore.Events().OnViewerItemShown = nullptr;
    FCore.Events().OnFocusedPathChanged = nullptr;
    // View's bitmap drops from screen size to 16 by 16 while the viewer is closed. FormResize
    // restores the screen size on the next show.
    FView->Bitmap().SetSize(16, 16);
    FView->Changed();
    FResizeConnected = false;
    // The target is cleared only if it is still this viewer's own target.
    if (FCore.Preview().ViewerTarget() == FViewTarget.get())
        FCore.Preview().SetViewerTarget(nullptr);
    if (FCore.ViewerMode)
        FCore.LeaveViewerMode();
}

void TFViewer::ConnectMouseMoves(bool Connect)
{
    // FMouseMovesConnected always mirrors whether OnMouseMove is set.
    FMouseMovesConnected = Connect;
    if (Connect)
        FView->OnMouseMove = [this](TShiftState Shift, int X, int Y) { Guard([&] { ViewMouseMove(Shift, X, Y); }); };
    else
        FView->OnMouseMove = nullptr;
}

void TFViewer::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // The toolbar and the marker are laid out even while the viewer is hidden, so they are in
    // place when it is shown.
    FToolbarTop->setGeometry(0, 0, width(), FToolbarTop->sizeHint().height());
    FPicTagged->move(0, height() - FPicTagged->height());
    if (isVisible())
        Guard([this] { FormResize(FResizeConnected); });
}

void TFViewer::FormResize(bool AsResizeEvent)
{
    if (!isVisible())
        return;
    // View covers the whole client area. Its bitmap takes the ScreenRect size instead, for example
    // 1920 by 1080 from the core's screen size whatever the widget's size.
    FView->setGeometry(0, 0, width(), height());
    const QRect screenRect = ScreenRect();
    FView->Bitmap().SetSize(screenRect.width(), screenRect.height());
    FView->Changed();
    // The accelerated path repaints only once a picture with a natural size is set.
    if (FAccelerated && FDisplay.NaturalWidth > 0)
        update();
    // A real resize in viewer mode drops the core's memory cache and loads the focused item again
    // at the new size.
    if (AsResizeEvent && FCore.ViewerMode) {
        FCore.ClearMemoryCache(false, true);
        if (FCore.Selection().Focused())
            FCore.ViewerLoad(FCore.Selection().Focused(), true);
    }
}

// --- The item shown

void TFViewer::SetItem(const TImageItem* Item)
{
    // The animation stops and the zoom returns to 1 before the null check, so closing also leaves
    // the zoom at 1.
    FAnimating = false;
    FView->SetScale(1.0);
    FZoom = 1.0;
    if (!Item) {
        CloseViewer();
        return;
    }
    // Only the accelerated path decodes the picture here. On the other path the core draws into
    // View.
    if (FAccelerated)
        LoadItemImage(Item);
    FFilename->setToolTip(Item->FileName);
    SetInfoLabels(Item->Width, Item->Height, Item->Name, Item->Size);
    FPicTagged->setVisible(Item->Tagged);
    // The edge click zones are recomputed for each item shown.
    UpdateClickZones();
}

void TFViewer::ShowItemInfo()
{
    // This reads the core's focused item as it is now. It does nothing while the viewer is closed,
    // so a rename made from the main window then changes no labels.
    const TImageItem* item = FCore.Selection().Focused();
    if (!item || !FOpen)
        return;
    FFilename->setToolTip(item->FileName);
    SetInfoLabels(item->Width, item->Height, item->Name, item->Size);
    FPicTagged->setVisible(item->Tagged);
}

void TFViewer::SetInfoLabels(int Width, int Height, const QString& Name, int64_t Size)
{
    FFilename->setText(Name);
    // For example 4000 by 3000 shows "4000 x 3000" with the tooltip "12.00 megapixels". The size
    // label shows the formatted size, and its tooltip gives the exact bytes.
    FFileDimensions->setText(QStringLiteral("%1 x %2").arg(Width).arg(Height));
    FFileDimensions->setToolTip(
        QStringLiteral("%1 megapixels").arg(double(Width) * double(Height) / 1000000.0, 0, 'f', 2));
    FFileSize->setText(FormatByteSize(Size));
    FFileSize->setToolTip(QStringLiteral("%1 bytes").arg(Size));
}

// --- Suspend and resume

void TFViewer::Suspend()
{
    // Outside viewer mode there is nothing running to pause.
    if (!FCore.ViewerMode)
        return;
    FTimer->stop();
    FView->OnMouseMove = nullptr;
    FMouseMovesConnected = false;
    setCursor(Qt::ArrowCursor);
    // Cursor number 0 matches none of the viewer's shapes, which run from 11 to 15, with -1 for
    // hidden.
    FCursorNumber = 0;
}

void TFViewer::Resume()
{
    if (!FCore.ViewerMode)
        return;
    activateWindow();
    raise();
    // Focus goes to View when it is shown, which is the non-accelerated path, and to the form
    // otherwise.
    if (FView->isVisible())
        FView->setFocus();
    else
        setFocus();
    ConnectMouseMoves(true);
    FTimer->start();
    HideViewerCursor();
    // The form shows the cross again; View keeps no pointer until the next counted move.
    setCursor(ViewerCursor(crViewerCross));
    FCursorNumber = crViewerCross;
}

void TFViewer::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // Only activation changes of a visible viewer in viewer mode count. Gaining activation
    // resumes, and losing it to another window suspends the timer and mouse moves.
    if (Event->type() != QEvent::ActivationChange || !isVisible() || !FCore.ViewerMode)
        return;
    if (isActiveWindow())
        Resume();
    else
        Suspend();
}

// --- Navigation and file commands

void TFViewer::Browse(int Delta)
{
    // Browse resets the zoom itself and passes true as MoveFocus's third argument. The toolbar
    // actions pass false and leave the zoom reset to SetItem.
    SetZoom(1.0);
    FCore.Selection().MoveFocus(Delta, FCore.Viewer.Wraparound, true, false);
}

void TFViewer::actNextExecute() { FCore.Selection().MoveFocus(1, FCore.Viewer.Wraparound, false, false); }

void TFViewer::actPreviousExecute() { FCore.Selection().MoveFocus(-1, FCore.Viewer.Wraparound, false, false); }

void TFViewer::bDeleteClick()
{
    // Unlike the other file actions, delete suspends and resumes even when no Delete hook is set,
    // and it does not refresh the labels afterwards.
    Suspend();
    if (Hooks.Delete)
        Hooks.Delete();
    Resume();
}

// --- The GIF player

TAniGIF32* TFViewer::Gif() const { return FCore.Preview().Gif(); }

void TFViewer::ReleaseOwnGif()
{
    // A player that draws into the frame or into View goes before them.
    TAniGIF32* gif = FCore.Preview().Gif();
    // The core's player is freed only when it renders into this viewer's GIF frame or View's
    // bitmap. A player drawing anywhere else is left alone.
    if (gif && (gif->Renderer().Target == FDisplay.GifFrame.get() || gif->Renderer().Target == &FView->Bitmap()))
        FCore.Preview().FreeGif();
}
