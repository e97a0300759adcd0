/*
 * Runs scripts through an owned script host and shows their output in a window that steps aside
 * for the dialogs they open. The host calls back through OnOutput, which appends only the lines
 * not yet shown, and through OnRunningChanged, which enables Stop and arms a timer that shows the
 * window for a long run. Every prompt a script makes goes through TDialogs. TDialogs raises
 * dialogDepth_ around the call, so the window drops its stay-on-top flag and holds back showing
 * itself until the last dialog closes.
 */
#include "Form.ScriptHandler.h"
#include "DialogPlacement.h"
#include "FileOperations.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

#include "IPrompter.h"
#include "Seams.h"
#include "ScriptEngine.h"
#include "vdScriptHost.h"

// The program's prompter (looked up at each call) around which the output window steps back.
class TFScript::TDialogs : public IPrompter {
public:
    explicit TDialogs(TFScript& Form) : form_(Form) {}

    // Runs a call of the program's prompter with the window stepped back.
    template <class TCall>
    auto Around(TCall Call) -> decltype(Call(std::declval<IPrompter&>()))
    {
        // The scope object lowers the depth again when the call returns or throws, so the
        // DialogOpens calls always pair up.
        struct TScope {
            TFScript& Form;
            explicit TScope(TFScript& Owner) : Form(Owner) { Form.DialogOpens(true); }
            ~TScope() { Form.DialogOpens(false); }
        } Scope(form_);
        // The result of the wrapped call is passed back unchanged, whatever its type.
        return Call(Prompter());
    }


    bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) override
    {
        return Around([&](IPrompter& P) { return P.InputQuery(Caption, Prompt, Value); });
    }
    bool SelectFolder(const QString& Caption, const QString& StartFolder, QString& Folder) override
    {
        return Around([&](IPrompter& P) { return P.SelectFolder(Caption, StartFolder, Folder); });
    }
    bool SelectFolderIn(const QString& Caption, const QString& Root, const QString& StartFolder,
                        QString& Folder) override
    {
        return Around([&](IPrompter& P) { return P.SelectFolderIn(Caption, Root, StartFolder, Folder); });
    }
    bool OpenFileName(const QString& Caption, const QString& Filter, QString& FileName) override
    {
        return Around([&](IPrompter& P) { return P.OpenFileName(Caption, Filter, FileName); });
    }
    bool SaveFileName(const QString& Caption, const QString& Filter, QString& FileName) override
    {
        return Around([&](IPrompter& P) { return P.SaveFileName(Caption, Filter, FileName); });
    }
    bool SaveFileName(const QString& Caption, const QString& Filter, QString& FileName, int& FilterIndex) override
    {
        return Around([&](IPrompter& P) { return P.SaveFileName(Caption, Filter, FileName, FilterIndex); });
    }

protected:
    TMsgResult ShowMessageBox(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons,
                              TMsgResult Default) override
    {
        // The protected override forwards to the prompter's public MessageBox, so script message
        // boxes are wrapped as well.
        return Around([&](IPrompter& P) { return P.MessageBox(Caption, Text, Icon, Buttons, Default); });
    }

private:
    TFScript& form_;
};

TFScript::TFScript(const QString& ScriptsDir, TVireldo& Core, QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      host_(std::make_unique<TScriptHost>(ScriptsDir))
{
    setObjectName(QStringLiteral("FScript"));
    setWindowTitle(QStringLiteral("Script Output"));
    resize(405, 293);
    setMinimumWidth(328);
    dialogs_ = std::make_unique<TDialogs>(*this);
    // Services.Prompter is set before the API is built from Services, so the API's dialogs go
    // through TDialogs.
    Services.Prompter = dialogs_.get();
    api_ = std::make_unique<TScriptApi>(*host_, Core, Services);
    // Scripts never see the item accessor.
    host_->ApiUnit().removeFunction("GetImageItem");

    auto* Top = new QWidget(this);
    Top->setObjectName(QStringLiteral("Panel1"));
    auto* Row = new QHBoxLayout(Top);
    Row->setContentsMargins(7, 4, 7, 4);
    auto* Copy = new QPushButton(QStringLiteral("Copy To Clipboard"), Top);
    Copy->setObjectName(QStringLiteral("bCopyCb"));
    auto* Save = new QPushButton(QStringLiteral("Save To File"), Top);
    Save->setObjectName(QStringLiteral("bSaveFile"));
    stop_ = new QPushButton(QStringLiteral("Stop"), Top);
    stop_->setObjectName(QStringLiteral("bStop"));
    stop_->setEnabled(false);
    auto* Close = new QPushButton(QStringLiteral("Close"), Top);
    Close->setObjectName(QStringLiteral("bClose"));
    Close->setDefault(true);
    Row->addWidget(Copy);
    Row->addWidget(Save);
    Row->addWidget(stop_);
    Row->addStretch();
    Row->addWidget(Close);

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("MemoResult"));
    QFont Mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Mono.setPixelSize(12);
    memo_->setFont(Mono);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setTabChangesFocus(false);
    auto* Col = new QVBoxLayout(this);
    Col->setContentsMargins(0, 0, 0, 0);
    Col->addWidget(Top);
    Col->addWidget(memo_, 1);

    connect(Copy, &QPushButton::clicked, this, [this] {
        // Selecting all marks what was copied; the clipboard gets the whole text either way.
        memo_->selectAll();
        QApplication::clipboard()->setText(memo_->toPlainText());
    });
    connect(Save, &QPushButton::clicked, this, [this] {
        QString Name;
        // The filter lists description and pattern pairs separated by '|'. A cancelled picker
        // saves nothing.
        if (!Prompter().SaveFileName(QStringLiteral("Save To File"), QStringLiteral("Text Files|*.txt|All Files|*.*"),
                                     Name))
            return;
        // The output is written as UTF-8 bytes.
        const QByteArray Bytes = memo_->toPlainText().toUtf8();
        const TStatus Saved = SaveFileBytes(Name, Bytes.constData(), size_t(Bytes.size()));
        // If the write fails, an error box shows the path and the error's full text.
        if (!Saved)
            Prompter().MessageBox(QStringLiteral("Save To File"),
                                  QStringLiteral("The file \"%1\" could not be written: %2")
                                      .arg(Name, Saved.Error().FullText()),
                                  TMsgIcon::Error, mbOK);
    });
    connect(stop_, &QPushButton::clicked, this, [this] { Stop(); });
    connect(Close, &QPushButton::clicked, this, [this] { close(); });

    // These callbacks capture this, so the destructor clears them.
    host_->OnOutput = [this] { ShowOutput(); };
    host_->OnRunningChanged = [this](bool Running) { RunningChanged(Running); };
}

TFScript::~TFScript()
{
    // Clearing the callbacks first keeps the host, which lives until member destruction, from
    // calling into a window that is being torn down.
    host_->OnOutput = nullptr;
    host_->OnRunningChanged = nullptr;
}

bool TFScript::Running() const { return host_->Running(); }

void TFScript::Stop() { host_->Stop(); }

QString TFScript::Text() const { return memo_->toPlainText(); }

void TFScript::ShowOverOwner()
{
    PlaceOverParent(*this);
    show();
    raise();
}

void TFScript::ShowOutput()
{
    const QStringList& Lines = host_->Output;
    if (Lines.size() < shownLines_) {
        memo_->clear();
        shownLines_ = 0;
    }
    if (shownLines_ == Lines.size())
        return;
    // One append for all new lines: a script may leave millions of them.
    memo_->appendPlainText(Lines.sliced(shownLines_).join(QLatin1Char('\n')));
    shownLines_ = int(Lines.size());
    // The caret at the end of the last line would scroll the view sideways (now, or when the
    // window shows and lays out); lines are read from their start.
    QTextCursor Caret = memo_->textCursor();
    Caret.movePosition(QTextCursor::End);
    Caret.movePosition(QTextCursor::StartOfBlock);
    memo_->setTextCursor(Caret);
    // Resetting the horizontal bar also undoes any sideways scroll left by the append.
    memo_->horizontalScrollBar()->setValue(0);
}

void TFScript::RunningChanged(bool Running)
{
    stop_->setEnabled(Running);
    if (Running) {
        // A long run shows the window so that it can be stopped.
        QTimer::singleShot(ShowAfterMs, this, [this] { ShowWhileRunning(); });
    }
}

void TFScript::ShowWhileRunning()
{
    // The pending mark is cleared first, so only the latest attempt can set it again.
    showPending_ = false;
    if (!host_->Running() || isVisible())
        return;
    // Shown now, it would cover the dialog the script waits on.
    if (dialogDepth_ > 0 || QApplication::activeModalWidget()) {
        showPending_ = true;
        // A script dialog calls back through DialogOpens when it closes. Any other modal widget
        // has no such hook, so the timer tries again.
        if (dialogDepth_ == 0)
            QTimer::singleShot(ShowAfterMs, this, [this] { ShowWhileRunning(); });
        return;
    }
    ShowOverOwner();
}

void TFScript::DialogOpens(bool Open)
{
    // A dialog nested in another counts up to 2. The flag changes only when the depth goes from 0
    // to 1 or back to 0, so at depth 2 it stays off.
    dialogDepth_ += Open ? 1 : -1;
    // The window stays on top of the program, not of the dialogs the script opens.
    if (QWindow* W = windowHandle(); W && (dialogDepth_ == 0 || (Open && dialogDepth_ == 1)))
        W->setFlag(Qt::WindowStaysOnTopHint, dialogDepth_ == 0);
    // A show that was held back for the dialog happens as soon as the last one closes.
    if (dialogDepth_ == 0 && showPending_)
        ShowWhileRunning();
}

bool TFScript::RunScript(TScript* Script)
{
    // A null script, or a second run while one goes on, is refused before any state changes.
    if (!Script || host_->Running())
        return false;
    // The API is readied and the view emptied before the host runs, so the run's first lines land
    // in an empty view.
    api_->StartRun();
    memo_->clear();
    shownLines_ = 0;
    const bool Result = host_->RunScript(Script);
    // Lines came in as they were added; only what is left is shown (not all of it once more).
    ShowOutput();
    return Result;
}

void TFScript::keyPressEvent(QKeyEvent* Event)
{
    // Escape first stops a running script, and closes the window only when none runs.
    if (Event->key() == Qt::Key_Escape) {
        if (Running())
            Stop();
        else
            close();
        Event->accept();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TFScript::closeEvent(QCloseEvent* Event)
{
    // Closing the window while a script runs stops it.
    Stop();
    QWidget::closeEvent(Event);
}
