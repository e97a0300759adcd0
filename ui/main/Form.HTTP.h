// TFHTTP: the small progress window of the reverse image search. It posts the image as a
// multipart form to the search service's "/searchbyimage/upload" (Qt Network, redirects not
// followed), cuts the address of the results page out of the answer and opens it in the browser.
// The request runs asynchronously on the GUI thread; the window's visibility is the guard against
// a second search, and the window closes on every outcome. Errors are shown through the prompter.
// The answer is capped in size, a server that stops sending times out, closing the window (or
// Escape) cancels, and only an http or https address is handed to the browser.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;

// The address of the results page in a service answer: the text after the first '="http' (from
// its "http") up to the next '">'; empty when that mark stands at the very start, is missing, or
// is not closed.
QString ExtractResultURL(const QString& Answer);
// A file name as it may stand inside the quoted filename of a multipart header: '"', CR and LF
// percent-encoded, so the name can neither end the quotes nor add a header line.
QByteArray EscapeMultipartFileName(const QString& Name);

class TFHTTP : public QWidget {
public:
    explicit TFHTTP(QWidget* Parent = nullptr);
    ~TFHTTP() override;

    QLabel* lMessage = nullptr;
    QProgressBar* ProgressBar = nullptr;

    // The search service: scheme and host (and port), without a path. Also the Referer.
    QString ServiceHost = QStringLiteral("https://www.google.com");
    static constexpr const char* UploadPath = "/searchbyimage/upload";
    static constexpr const char* UserAgent = "Mozilla/5.0 (Windows NT 6.3; rv:36.0) Gecko/20100101 Firefox/36.0";
    // The longest answer read: a results redirect is a short page.
    static constexpr qint64 MaxAnswerBytes = 1 << 20;
    // A request that sends or receives nothing for this long fails.
    int TimeoutMs = 30000;

    // Starts a search for FileName. False (and nothing happens) while a search runs or when the file
    // cannot be read (the error is shown). The outcome arrives through OnFinished.
    bool SearchImageOnline(const QString& FileName);
    // Called when a search ends: the address opened, empty when the search failed.
    std::function<void(const QString& ResultURL)> OnFinished;
    // The address of the last successful search; empty after a failure.
    QString ResultURL() const { return resultURL_; }
    bool Busy() const { return reply_ != nullptr; }
    // Ends a running search at once, without a message; OnFinished gets an empty address.
    void Cancel();

    // Sets the caption and the message, resets the bar, shows the window (centred over Over when
    // that is set, else over its parent).
    void ShowProgress(const QString& Caption, const QString& Message);
    // The window the progress shows over; the program's form has no parent.
    QPointer<QWidget> Over;

protected:
    // Closing the window cancels the search; so does Escape.
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void ReplyFinished();
    void CheckAnswerSize();
    void Progress(qint64 Done, qint64 Total);
    void Finish(const QString& URL, const QString& Error);

    QNetworkAccessManager* net_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QString resultURL_;
    // Why the running reply was aborted by this window, if it was.
    enum class TAbort { None, Cancelled, TooLarge } abort_ = TAbort::None;
};

// True for an address the browser may be given: http or https with a host.
bool IsWebAddress(const QString& URL);
