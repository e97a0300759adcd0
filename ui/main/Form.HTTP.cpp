#include "Form.HTTP.h"

#include "IDesktop.h"
#include "IPrompter.h"
#include "Seams.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHttpMultiPart>
#include <QLabel>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

const QString SearchErrorCaption = QStringLiteral("Search error");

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

TFHTTP::TFHTTP(QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FHTTP"));
    setWindowTitle(QStringLiteral("HTTP"));
    resize(318, 66);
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
    FNet = new QNetworkAccessManager(this);
}

TFHTTP::~TFHTTP()
{
    if (FReply) {
        FReply->disconnect(this);
        FReply->abort();
    }
}

void TFHTTP::ShowProgress(const QString& Caption, const QString& Message)
{
    setWindowTitle(Caption);
    lMessage->setText(Message);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    if (parentWidget()) {
        const QRect Owner = parentWidget()->window()->geometry();
        move(Owner.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

bool TFHTTP::SearchImageOnline(const QString& FileName)
{
    if (isVisible() || FReply)
        return false;
    FResultURL.clear();
    auto File = std::make_unique<QFile>(FileName);
    if (!File->open(QIODevice::ReadOnly)) {
        Prompter().MessageBox(SearchErrorCaption,
                              QStringLiteral("The image %1 could not be read: %2").arg(FileName, File->errorString()),
                              TMsgIcon::Error, mbOK);
        return false;
    }
    ShowProgress(QStringLiteral("Reverse image search"), QStringLiteral("Connecting..."));

    auto* Body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    Body->append(TextPart("image_url", QByteArray()));
    Body->append(TextPart("image_content", QByteArray()));
    Body->append(TextPart("filename", QByteArray()));
    Body->append(TextPart("h1", QByteArray("en")));
    QHttpPart Image;
    const QString Name = QFileInfo(FileName).fileName();
    Image.setHeader(QNetworkRequest::ContentDispositionHeader,
                    QByteArray("form-data; name=\"encoded_image\"; filename=\"") + EscapeMultipartFileName(Name) + '"');
    Image.setHeader(QNetworkRequest::ContentTypeHeader,
                    QMimeDatabase().mimeTypeForFile(Name, QMimeDatabase::MatchExtension).name());
    Image.setBodyDevice(File.get());
    File->setParent(Body); // the body reads the file while it is sent and frees it after
    File.release();
    Body->append(Image);

    QNetworkRequest Request(QUrl(ServiceHost + QLatin1String(UploadPath)));
    Request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(UserAgent));
    Request.setRawHeader("Referer", (ServiceHost + u'/').toUtf8());
    Request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    lMessage->setText(QStringLiteral("Uploading image..."));
    FReply = FNet->post(Request, Body);
    Body->setParent(FReply);
    connect(FReply, &QNetworkReply::uploadProgress, this, &TFHTTP::Progress);
    connect(FReply, &QNetworkReply::downloadProgress, this, &TFHTTP::Progress);
    connect(FReply, &QNetworkReply::finished, this, &TFHTTP::ReplyFinished);
    return true;
}

void TFHTTP::Progress(qint64 Done, qint64 Total)
{
    // Only the low 32 bits count, as the bar holds ints.
    if (Total > 0)
        ProgressBar->setMaximum(int(Total & 0x7FFFFFFF));
    ProgressBar->setValue(int(Done & 0x7FFFFFFF));
}

void TFHTTP::ReplyFinished()
{
    QNetworkReply* Reply = FReply;
    FReply = nullptr;
    Reply->deleteLater();
    const int Status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString Answer = QString::fromUtf8(Reply->readAll());
    // A redirect answer carries the results page's address in its body; so may a plain answer.
    if (Status == 200 || Status == 301 || Status == 302) {
        Finish(ExtractResultURL(Answer), QString());
        return;
    }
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
    if (Shown.isEmpty() && URL.isEmpty())
        Shown = QStringLiteral("There was an error getting the search results.");
    if (Shown.isEmpty()) {
        FResultURL = URL;
        if (!Desktop().OpenUrl(URL)) {
            FResultURL.clear();
            Shown = QStringLiteral("The results page could not be opened: %1").arg(URL);
        }
    }
    if (!Shown.isEmpty())
        Prompter().MessageBox(SearchErrorCaption, Shown, TMsgIcon::Error, mbOK);
    if (OnFinished)
        OnFinished(FResultURL);
}
