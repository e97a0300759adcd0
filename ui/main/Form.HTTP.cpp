/*
 * Runs one reverse image search at a time. SearchImageOnline reads the file, shows the progress
 * window and posts a multipart form; while the transfer runs, the reply's signals drive Progress
 * and CheckAnswerSize. ReplyFinished then sorts the outcome into cancelled, too large, timed out,
 * HTTP status or unreachable, and Finish hides the window, shows any error and opens the address.
 * reply_ is set only while a request runs, and abort_ records why this window aborted it, so that
 * its own aborts can be told apart from a timeout. A finished reply ends in OnFinished when it is
 * set.
 */
#include "Form.HTTP.h"

#include "DialogPlacement.h"
#include "IDesktop.h"
#include "IPrompter.h"
#include "Seams.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QFileInfo>
#include <QFont>
#include <QHttpMultiPart>
#include <QLabel>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString SearchErrorCaption = QStringLiteral("Search error");

// A plain form field: a Content-Disposition header naming the field, with the value as the body.
QHttpPart TextPart(const char* Name, const QByteArray& Value)
{
    QHttpPart P;
    P.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"") + Name + '"');
    P.setBody(Value);
    return P;
}

} // namespace

QString ExtractResultURL(const QString& Answer)
{
    const qsizetype A = Answer.indexOf(QStringLiteral("=\"http"));
    if (A <= 0)
        return QString();
    const qsizetype Start = A + 2;
    const qsizetype End = Answer.indexOf(QStringLiteral("\">"), Start);
    if (End < 0)
        return QString();
    return Answer.mid(Start, End - Start);
}

QByteArray EscapeMultipartFileName(const QString& Name)
{
    QByteArray Out;
    // Works on the UTF-8 bytes, so multi-byte characters pass through unchanged. Only the three
    // bytes that could close the quotes or begin a header line are replaced: a"b.jpg becomes
    // a%22b.jpg.
    for (const char C : Name.toUtf8()) {
        if (C == '"')
            Out += "%22";
        else if (C == '\r')
            Out += "%0D";
        else if (C == '\n')
            Out += "%0A";
        else
            Out += C;
    }
    return Out;
}

bool IsWebAddress(const QString& URL)
{
    // In StrictMode a malformed address is marked invalid instead of being repaired. Any other
    // scheme fails the scheme test, and "http:foo" fails the host test.
    const QUrl U(URL, QUrl::StrictMode);
    const QString Scheme = U.scheme().toLower();
    return U.isValid() && (Scheme == QLatin1String("http") || Scheme == QLatin1String("https")) &&
           !U.host().isEmpty();
}

TFHTTP::TFHTTP(QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FHTTP"));
    setWindowTitle(QStringLiteral("HTTP"));
    // A fixed size: the window manager offers no maximise for it.
    setFixedSize(318, 66);
    // The wait cursor marks the whole window as busy for as long as it is shown.
    setCursor(Qt::WaitCursor);
    lMessage = new QLabel(this);
    lMessage->setObjectName(QStringLiteral("lMessage"));
    lMessage->setAlignment(Qt::AlignCenter);
    QFont F(QStringLiteral("Tahoma"));
    F.setPixelSize(15);
    lMessage->setFont(F);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setFixedHeight(19);
    ProgressBar->setTextVisible(false);
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(3, 3, 3, 3);
    L->addWidget(lMessage, 1);
    L->addWidget(ProgressBar);
    net_ = new QNetworkAccessManager(this);
}

TFHTTP::~TFHTTP()
{
    // Detaching first keeps the finished signal that abort emits from reaching ReplyFinished on an
    // object that is being destroyed.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void TFHTTP::ShowProgress(const QString& Caption, const QString& Message)
{
    setWindowTitle(Caption);
    lMessage->setText(Message);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    // Over is a QPointer, so once that window is deleted the placement falls back to the parent.
    if (Over)
        PlaceOverWindow(*this, *Over);
    else
        PlaceOverParent(*this);
    show();
}

bool TFHTTP::SearchImageOnline(const QString& FileName)
{
    // A visible window or a live reply both mean a search is running; either one refuses a second
    // search before any state changes.
    if (isVisible() || reply_)
        return false;
    resultURL_.clear();
    // Held in a unique_ptr so that the early return after a failed open frees the file.
    auto File = std::make_unique<QFile>(FileName);
    if (!File->open(QIODevice::ReadOnly)) {
        Prompter().MessageBox(SearchErrorCaption,
                              QStringLiteral("The image %1 could not be read: %2").arg(FileName, File->errorString()),
                              TMsgIcon::Error, mbOK);
        return false;
    }
    ShowProgress(QStringLiteral("Reverse image search"), QStringLiteral("Connecting..."));

    auto* Body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // Fixed text fields sent ahead of the image: three have empty bodies and one carries "en".
    Body->append(TextPart("image_url", QByteArray()));
    Body->append(TextPart("image_content", QByteArray()));
    Body->append(TextPart("filename", QByteArray()));
    Body->append(TextPart("h1", QByteArray("en")));
    QHttpPart Image;
    const QString Name = QFileInfo(FileName).fileName();
    Image.setHeader(QNetworkRequest::ContentDispositionHeader,
                    QByteArray("form-data; name=\"encoded_image\"; filename=\"") + EscapeMultipartFileName(Name) + '"');
    // The type is guessed from the extension alone, so the file is not read here. An unknown
    // extension gives the generic octet-stream type.
    Image.setHeader(QNetworkRequest::ContentTypeHeader,
                    QMimeDatabase().mimeTypeForFile(Name, QMimeDatabase::MatchExtension).name());
    Image.setBodyDevice(File.get());
    File->setParent(Body); // the body reads the file while it is sent and frees it after
    // Ownership has passed to Body, so the unique_ptr must let go or the file would be deleted
    // twice.
    File.release();
    Body->append(Image);

    QNetworkRequest Request(QUrl(ServiceHost + QLatin1String(UploadPath)));
    Request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(UserAgent));
    Request.setRawHeader("Referer", (ServiceHost + u'/').toUtf8());
    // Redirects are not followed, because the results address is read from the redirect answer's
    // own body in ReplyFinished.
    Request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    Request.setTransferTimeout(TimeoutMs);

    lMessage->setText(QStringLiteral("Uploading image..."));
    // Reset before posting so that a reason left over from the last search cannot decide how this
    // reply ends.
    abort_ = TAbort::None;
    reply_ = net_->post(Request, Body);
    // The reply now owns the body and, through it, the file; deleting the reply in ReplyFinished
    // frees all three.
    Body->setParent(reply_);
    // The answer is held in memory: no more of it than a results page can need.
    reply_->setReadBufferSize(MaxAnswerBytes + 1);
    // The size is checked when headers arrive, against Content-Length, and again whenever data
    // arrives, so an oversized answer is stopped early.
    connect(reply_, &QNetworkReply::readyRead, this, &TFHTTP::CheckAnswerSize);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &TFHTTP::CheckAnswerSize);
    connect(reply_, &QNetworkReply::uploadProgress, this, &TFHTTP::Progress);
    connect(reply_, &QNetworkReply::downloadProgress, this, &TFHTTP::Progress);
    connect(reply_, &QNetworkReply::finished, this, &TFHTTP::ReplyFinished);
    return true;
}

// The upload and download signals share the bar, and each one resets the maximum, so the bar
// starts over when the download begins. An unknown Total (-1) keeps the old maximum.
void TFHTTP::Progress(qint64 Done, qint64 Total)
{
    // Only the low 32 bits count, as the bar holds ints.
    if (Total > 0)
        ProgressBar->setMaximum(int(Total & 0x7FFFFFFF));
    ProgressBar->setValue(int(Done & 0x7FFFFFFF));
}

void TFHTTP::CheckAnswerSize()
{
    if (!reply_)
        return;
    const QVariant Declared = reply_->header(QNetworkRequest::ContentLengthHeader);
    // Example: with MaxAnswerBytes at 1048576, a declared Content-Length of 2000000 aborts before
    // any byte is read. A server that sends no length is stopped once 1048577 bytes, the read
    // buffer's size, are waiting.
    if (reply_->bytesAvailable() > MaxAnswerBytes || (Declared.isValid() && Declared.toLongLong() > MaxAnswerBytes)) {
        abort_ = TAbort::TooLarge;
        reply_->abort();
    }
}

void TFHTTP::Cancel()
{
    if (reply_) {
        // The reason is set before abort because abort emits finished at once, and ReplyFinished
        // reads the reason there.
        abort_ = TAbort::Cancelled;
        reply_->abort(); // finishes the reply at once
    }
}

void TFHTTP::closeEvent(QCloseEvent* Event)
{
    Cancel();
    QWidget::closeEvent(Event);
}

void TFHTTP::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TFHTTP::ReplyFinished()
{
    QNetworkReply* Reply = reply_;
    if (!Reply)
        return;
    // Cleared first so that Busy turns false and nothing reached from here sees the old reply.
    reply_ = nullptr;
    Reply->deleteLater();
    const TAbort Aborted = std::exchange(abort_, TAbort::None);
    if (Aborted == TAbort::Cancelled) {
        hide();
        resultURL_.clear();
        if (OnFinished)
            OnFinished(resultURL_);
        return;
    }
    if (Aborted == TAbort::TooLarge) {
        Finish(QString(), QStringLiteral("The search service's answer is larger than %1 KB; it was not read.")
                              .arg(MaxAnswerBytes / 1024));
        return;
    }
    // With no abort reason of this window's own, a cancelled error comes from the transfer
    // timeout; both are reported as no answer. Example: a TimeoutMs of 30000 reads "30 seconds".
    if (Reply->error() == QNetworkReply::OperationCanceledError || Reply->error() == QNetworkReply::TimeoutError) {
        Finish(QString(), QStringLiteral("The search service did not answer within %1 seconds.").arg(TimeoutMs / 1000.0));
        return;
    }
    const int Status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // At most MaxAnswerBytes are read; anything beyond that is dropped along with the reply.
    const QString Answer = QString::fromUtf8(Reply->read(MaxAnswerBytes));
    // A redirect answer carries the results page's address in its body; so may a plain answer.
    if (Status == 200 || Status == 301 || Status == 302) {
        Finish(ExtractResultURL(Answer), QString());
        return;
    }
    // Status 0 means no HTTP answer arrived at all, so the network error text is shown instead.
    if (Status != 0)
        Finish(QString(), QStringLiteral("The search service answered with status %1 %2.")
                              .arg(Status)
                              .arg(Reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
    else
        Finish(QString(), QStringLiteral("The search service could not be reached: %1").arg(Reply->errorString()));
}

void TFHTTP::Finish(const QString& URL, const QString& Error)
{
    // The window closes first, whatever the outcome, so that a box never waits behind it.
    hide();
    QString Shown = Error;
    // An empty URL with no error means the answer held no address mark.
    if (Shown.isEmpty() && URL.isEmpty())
        Shown = QStringLiteral("There was an error getting the search results.");
    // The address comes from the server: the desktop's opener gets a web address only.
    if (Shown.isEmpty() && !IsWebAddress(URL))
        Shown = QStringLiteral("There was an error getting the search results.\nThe answer's link is not a web "
                               "address: %1")
                    .arg(URL.left(200));
    if (Shown.isEmpty()) {
        resultURL_ = URL;
        // resultURL_ keeps the address only when the desktop accepted it, so both ResultURL and
        // OnFinished see an empty address on every failure.
        if (!Desktop().OpenUrl(URL)) {
            resultURL_.clear();
            Shown = QStringLiteral("The results page could not be opened: %1").arg(URL);
        }
    }
    if (!Shown.isEmpty())
        Prompter().MessageBox(SearchErrorCaption, Shown, TMsgIcon::Error, mbOK);
    if (OnFinished)
        OnFinished(resultURL_);
}
