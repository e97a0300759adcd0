/*
 * Builds the About dialog: drawn logos, version and build-date labels, a feature list, and a
 * painted acknowledgement list on the right. The constructor creates the widgets and a placement
 * lambda kept in place_. The first showEvent runs FormShow, which fills the list, resizes the form
 * to the list's height through place_, paints the list into the TAckView image and colours the
 * window from the logo. TAckView forwards pointer moves and left releases to the form.
 * AckBufMouseMove maps a Y to a row and AckBufClick opens that row's link, so a click acts on the
 * row last hovered.
 */
#include "Form.About.h"

#include "IDesktop.h"
#include "Seams.h"

#include <QDate>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTime>

#ifndef VIRELDO_BUILD_DATE
// With no build date given, BuildStamp packs a day count of 0. That falls before the first year
// the format allows and gives 0, which FormatBuildDate shows as "$00000000".
#define VIRELDO_BUILD_DATE 0
#endif

// Shared by the clickable logos and by rows of the acknowledgement list.
const QString TFAbout::CreditUrl = QStringLiteral("https://www.vireldo.org/");
const QString TFAbout::SQLiteUrl = QStringLiteral("https://www.sqlite.org/");
const QString TFAbout::QtUrl = QStringLiteral("https://www.qt.io/");

namespace {

// The list takes the right AckWidth pixels of the form, so the left part is 671 - 324 = 347 wide.
// The logo band covers 335 by 50 at the top left.
constexpr int FormWidth = 671;
constexpr int AckWidth = 324;
constexpr int LogoWidth = 335;
constexpr int LogoHeight = 50;

} // namespace

// Reads the stamp as two 16-bit halves. The high half holds the year minus 1980 in bits 9-15, the
// month in bits 5-8 and the day in bits 0-4. The low half holds hours in bits 11-15, minutes in
// bits 5-10 and halved seconds in bits 0-4. If either the date or the time is invalid (a zero
// month, say), the result is "$" and eight hex digits. Otherwise only the date is printed; the
// time is checked but not shown.
QString FormatBuildDate(uint32_t Stamp)
{
    const unsigned DatePart = Stamp >> 16;
    const unsigned TimePart = Stamp & 0xFFFFu;
    const QDate Date(1980 + int(DatePart >> 9), int((DatePart >> 5) & 0x0F), int(DatePart & 0x1F));
    const QTime Time(int(TimePart >> 11), int((TimePart >> 5) & 0x3F), int(TimePart & 0x1F) * 2);
    if (!Date.isValid() || !Time.isValid())
        return QString::asprintf("$%.8x", Stamp);
    return Date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Turns a day count from the code's epoch into that packed date in the high half. The time half
// stays zero, which FormatBuildDate reads as a valid midnight.
uint32_t PackedDateOfDays(int64_t Days)
{
    const QDate D = QDate(1899, 12, 30).addDays(Days);
    // Outside these years the year does not fit the packed format's seven bits.
    if (!D.isValid() || D.year() < 1980 || D.year() > 2107)
        return 0;
    // Example: a year offset of 2, month 4 and day 9 give 2<<9 | 4<<5 | 9 = 1024 + 128 + 9 = 1161,
    // then the whole moves up 16 bits.
    const uint32_t Packed = uint32_t(D.year() - 1980) << 9 | uint32_t(D.month()) << 5 | uint32_t(D.day());
    return Packed << 16;
}

// VIRELDO_BUILD_DATE is taken as a day count, and its packed form reaches lBuildDate through
// FormatBuildDate.
uint32_t BuildStamp() { return PackedDateOfDays(int64_t(VIRELDO_BUILD_DATE)); }

// The acknowledgement list: an image drawn once, and the mouse handed to the form.
class TAckView : public QWidget {
public:
    // Mouse tracking makes moves arrive with no button held, so the cursor and the chosen row
    // follow the pointer.
    TAckView(TFAbout& Form, QWidget* Parent) : QWidget(Parent), form_(Form) { setMouseTracking(true); }
    // Filled in full by DrawAcknowledgments; the widget only copies it to the screen.
    QImage Bitmap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(this);
        // White comes first, so any area below a shorter image matches the list's background.
        P.fillRect(rect(), Qt::white);
        P.drawImage(0, 0, Bitmap);
    }
    void mouseMoveEvent(QMouseEvent* E) override { form_.AckBufMouseMove(E->position().toPoint().y()); }
    // The release must fall inside the view, so a press released outside it opens nothing. The row
    // comes from the last move, not from this position.
    void mouseReleaseEvent(QMouseEvent* E) override
    {
        if (E->button() == Qt::LeftButton && rect().contains(E->position().toPoint()))
            form_.AckBufClick();
    }

private:
    TFAbout& form_;
};

namespace {

// Our own logos, drawn rather than loaded: a coloured band with a name on it.
QPixmap DrawLogo(int Width, int Height, const QColor& Back, const QColor& Fore, const QString& Text, int PixelSize)
{
    // The band is filled with Back and the text is centred in bold, so the corner pixels keep
    // Back, which FormShow relies on.
    QPixmap Pix(Width, Height);
    Pix.fill(Back);
    QPainter P(&Pix);
    QFont F(QStringLiteral("Tahoma"));
    F.setPixelSize(PixelSize);
    F.setBold(true);
    P.setFont(F);
    P.setPen(Fore);
    P.drawText(Pix.rect(), Qt::AlignCenter, Text);
    return Pix;
}

QLabel* NewLabel(QWidget* Parent, int PixelSize, const QColor& Color)
{
    auto* L = new QLabel(Parent);
    QFont F(QStringLiteral("Tahoma"));
    F.setPixelSize(PixelSize);
    L->setFont(F);
    L->setAlignment(Qt::AlignCenter);
    // The text colour is set through the palette's WindowText role rather than a style sheet.
    QPalette Pal = L->palette();
    Pal.setColor(QPalette::WindowText, Color);
    L->setPalette(Pal);
    return L;
}

// A clickable logo: a label that opens a web page.
class TLinkLogo : public QLabel {
public:
    // The pointing-hand cursor marks the label as a link. The page opens on a left-button release
    // through the Desktop seam.
    TLinkLogo(const QString& Url, QWidget* Parent) : QLabel(Parent), url_(Url) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent* E) override
    {
        if (E->button() == Qt::LeftButton)
            Desktop().OpenUrl(url_);
    }

private:
    QString url_;
};

} // namespace

TFAbout::TFAbout(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("About Vireldo"));
    // Title and close button only, with the fixed-size hint, since the layout is placed by hand.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QFont F(QStringLiteral("Tahoma"));
    F.setPixelSize(11);
    setFont(F);
    // Auto-fill paints the palette's Window colour, which FormShow later sets from the logo.
    setAutoFillBackground(true);

    logo_ = new QLabel(this);
    logo_->setObjectName(QStringLiteral("Logo"));
    logo_->setGeometry(0, 0, LogoWidth, LogoHeight);

    lVersion = NewLabel(this, 19, Qt::white);
    lVersion->setObjectName(QStringLiteral("lVersion"));
    lBuildDate = NewLabel(this, 16, Qt::white);
    lBuildDate->setObjectName(QStringLiteral("lBuildDate"));
    lFeatures = NewLabel(this, 15, QColor(200, 200, 200));
    lFeatures->setObjectName(QStringLiteral("lFeatures"));
    Label1 = new TLinkLogo(CreditUrl, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QPalette Pal = Label1->palette();
    Pal.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(Pal);
    Label1->setText(QStringLiteral("Made by the Vireldo developers - www.vireldo.org"));

    auto* QtLogo = new TLinkLogo(QtUrl, this);
    QtLogo->setObjectName(QStringLiteral("LogoQt"));
    QtLogo->setToolTip(QStringLiteral("Qt"));
    QtLogo->setPixmap(DrawLogo(60, 30, QColor(65, 205, 82), Qt::white, QStringLiteral("Qt"), 16));
    auto* SQLiteLogo = new TLinkLogo(SQLiteUrl, this);
    SQLiteLogo->setObjectName(QStringLiteral("LogoSQLite"));
    SQLiteLogo->setToolTip(QStringLiteral("SQLite3"));
    SQLiteLogo->setPixmap(DrawLogo(80, 30, QColor(15, 80, 140), Qt::white, QStringLiteral("SQLite"), 14));

    ackBuf_ = new TAckView(*this, this);
    ackBuf_->setObjectName(QStringLiteral("AckBuf"));

    // Placed for the height of the list, which FormShow settles.
    auto Place = [=, this](int Height) {
        setFixedSize(FormWidth, Height);
        const int Left = FormWidth - AckWidth;
        ackBuf_->setGeometry(Left, 0, AckWidth, Height);
        lVersion->setGeometry(0, LogoHeight + 10, Left, 26);
        lBuildDate->setGeometry(0, LogoHeight + 38, Left, 22);
        lFeatures->setGeometry(0, LogoHeight + 70, Left, Height - LogoHeight - 70 - 66);
        // The credit has a line of its own above the two logos, as wide as the left part.
        Label1->setGeometry(8, Height - 62, Left - 16, 18);
        QtLogo->setGeometry(8, Height - 38, 60, 30);
        SQLiteLogo->setGeometry(Left - 88, Height - 38, 80, 30);
    };
    // A first size before any list exists; FormShow replaces it with the list's height.
    Place(393);
    place_ = Place;
}

TFAbout::~TFAbout() = default;

QWidget* TFAbout::AckBuf() const { return ackBuf_; }

void TFAbout::showEvent(QShowEvent* Event)
{
    // FormShow runs before the base handler, so the list, size and palette are in place before the
    // form first appears.
    FormShow();
    QDialog::showEvent(Event);
}

void TFAbout::AddAcknowledgment(const QString& Title, const QString& Author, const QString& URL)
{
    // Rows are drawn in the order added; a row with an empty Author becomes a header.
    acknowledgments_.push_back({Title, Author, URL});
}

void TFAbout::AddAcknowledgmentHeader(const QString& Title) { acknowledgments_.push_back({Title, {}, {}}); }

void TFAbout::FormShow()
{
    // The list is built only on the first show; without this guard, every later show would append
    // all the rows again.
    if (shown_)
        return;
    shown_ = true;

    AddAcknowledgmentHeader(QStringLiteral("Support"));
    AddAcknowledgment(QStringLiteral("Database help"), QStringLiteral("the Vireldo contributors"), {});
    AddAcknowledgment(QStringLiteral("Testing and ideas"), QStringLiteral("the Vireldo users"), {});
    AddAcknowledgmentHeader(QStringLiteral("Graphics libraries"));
    AddAcknowledgment(QStringLiteral("libjpeg-turbo"), QStringLiteral("the libjpeg-turbo Project"),
                      QStringLiteral("https://libjpeg-turbo.org/"));
    AddAcknowledgment(QStringLiteral("libpng"), QStringLiteral("PNG Development Group"),
                      QStringLiteral("http://www.libpng.org/pub/png/libpng.html"));
    AddAcknowledgment(QStringLiteral("libtiff"), QStringLiteral("Sam Leffler et al."),
                      QStringLiteral("https://libtiff.gitlab.io/libtiff/"));
    AddAcknowledgment(QStringLiteral("giflib"), QStringLiteral("Eric S. Raymond et al."),
                      QStringLiteral("https://giflib.sourceforge.net/"));
    AddAcknowledgment(QStringLiteral("libimagequant"), QStringLiteral("Kornel Lesinski"),
                      QStringLiteral("https://pngquant.org/lib/"));
    AddAcknowledgment(QStringLiteral("zlib"), QStringLiteral("J.-l. Gailly, M. Adler"),
                      QStringLiteral("https://zlib.net/"));
    AddAcknowledgmentHeader(QStringLiteral("Additional components"));
    AddAcknowledgment(QStringLiteral("Qt Core"), QStringLiteral("The Qt Company"), QtUrl);
    AddAcknowledgment(QStringLiteral("Qt threads"), QStringLiteral("The Qt Company"),
                      QStringLiteral("https://doc.qt.io/qt-6/threads.html"));
    AddAcknowledgment(QStringLiteral("SQLite"), QStringLiteral("D. Richard Hipp"), SQLiteUrl);
    // A blank title makes this row read as a second author line under the row above.
    AddAcknowledgment(QStringLiteral(" "), QStringLiteral("the SQLite developers"),
                      QStringLiteral("https://www.sqlite.org/crew.html"));
    AddAcknowledgment(QStringLiteral("sqlite3-pcre"), QStringLiteral("Alexey Tourbin"),
                      QStringLiteral("https://github.com/ralight/sqlite3-pcre"));
    AddAcknowledgment(QStringLiteral("PCRE"), QStringLiteral("Philip Hazel"), QStringLiteral("https://www.pcre.org/"));
    AddAcknowledgment(QStringLiteral("Qt Widgets"), QStringLiteral("The Qt Company"),
                      QStringLiteral("https://doc.qt.io/qt-6/qtwidgets-index.html"));
    AddAcknowledgment(QStringLiteral("Qt GUI"), QStringLiteral("The Qt Company"),
                      QStringLiteral("https://doc.qt.io/qt-6/qtgui-index.html"));
    AddAcknowledgment(QStringLiteral("Qt file system model"), QStringLiteral("The Qt Company"),
                      QStringLiteral("https://doc.qt.io/qt-6/qfilesystemmodel.html"));
    AddAcknowledgment(QStringLiteral("Qt file system watcher"), QStringLiteral("The Qt Company"),
                      QStringLiteral("https://doc.qt.io/qt-6/qfilesystemwatcher.html"));
    AddAcknowledgmentHeader(QStringLiteral("Icons"));
    AddAcknowledgment(QStringLiteral("Icon set"), QStringLiteral("the Vireldo developers"), CreditUrl);

    // The form's height equals the whole list's height, so every row is visible without scrolling.
    place_(int(acknowledgments_.size()) * RowHeight);
    DrawAcknowledgments();

    const QPixmap Logo = DrawLogo(LogoWidth, LogoHeight, QColor(38, 44, 58), Qt::white, QStringLiteral("Vireldo"), 30);
    logo_->setPixmap(Logo);
    // The form takes the logo's outer colour so that the logo blends in.
    QPalette Pal = palette();
    // Pixel (0, 0) is the logo's Back colour, because the centred text leaves the corners
    // untouched.
    Pal.setColor(QPalette::Window, Logo.toImage().pixelColor(0, 0));
    setPalette(Pal);

    lVersion->setText(QStringLiteral("VERSION 0.9.10"));
    lBuildDate->setText(FormatBuildDate(BuildStamp()));
    lFeatures->setText(QStringLiteral("Compiled with features:\n\nAuto detect modified files\n"
                                      "Regular expression plugin\nScripting engine"));
}

// Paints every row into its own RowHeight band of a white image AckWidth wide. A header row gets a
// pale fill with its title at x 5. An item row has its title at x 8 and "by" plus the author at x
// 150. Each row begins with a grey separator line at its top.
void TFAbout::DrawAcknowledgments()
{
    QImage& B = ackBuf_->Bitmap;
    B = QImage(AckWidth, int(acknowledgments_.size()) * RowHeight, QImage::Format_RGB32);
    B.fill(Qt::white);
    QPainter P(&B);
    P.setFont(font());
    const QFontMetrics M(font());
    for (size_t i = 0; i < acknowledgments_.size(); ++i) {
        const TAcknowledgment& A = acknowledgments_[i];
        // Y is 2 pixels below the row's top. Text baselines sit at Y plus the font's ascent, while
        // the fill and the separator start back at Y - 2.
        const int Y = 2 + RowHeight * int(i);
        P.setPen(Qt::black);
        if (A.Author.isEmpty()) {
            P.fillRect(0, Y - 2, AckWidth, RowHeight, QColor(240, 230, 194));
            P.drawText(5, Y + M.ascent(), A.Title);
        } else {
            P.drawText(8, Y + M.ascent(), A.Title);
            P.drawText(150, Y + M.ascent(), QStringLiteral("by ") + A.Author);
        }
        P.setPen(QColor(220, 220, 220));
        P.drawLine(0, Y - 2, AckWidth - 1, Y - 2);
    }
    // Only the image changed, so the view is asked to repaint.
    ackBuf_->update();
}

// Maps a Y to a row in whole RowHeight steps; a negative Y changes nothing. The hand cursor shows
// only over rows that have a URL.
void TFAbout::AckBufMouseMove(int Y)
{
    if (Y < 0)
        return;
    const int Row = Y / RowHeight;
    // Below the list no row is chosen, so a click there opens nothing.
    if (Row >= int(acknowledgments_.size())) {
        ackRow_ = -1;
        ackBuf_->setCursor(Qt::ArrowCursor);
        return;
    }
    ackRow_ = Row;
    ackBuf_->setCursor(acknowledgments_[size_t(Row)].URL.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void TFAbout::AckBufClick()
{
    // Acts on ackRow_ as the last move left it; a row of -1, set below the list, opens nothing.
    if (ackRow_ < 0 || ackRow_ >= int(acknowledgments_.size()))
        return;
    const QString& Url = acknowledgments_[size_t(ackRow_)].URL;
    // Only a URL with a colon after its first character is opened, so empty URLs, on header rows
    // and some items, do nothing.
    if (Url.indexOf(QLatin1Char(':'), 1) >= 1)
        Desktop().OpenUrl(Url);
}
