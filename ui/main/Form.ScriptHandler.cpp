#include "Form.ScriptHandler.h"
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
    explicit TDialogs(TFScript& Form) : FForm(Form) {}

    // Runs a call of the program's prompter with the window stepped back.
    template <class TCall>
    auto Around(TCall Call) -> decltype(Call(std::declval<IPrompter&>()))
    {
        struct TScope {
            TFScript& Form;
            explicit TScope(TFScript& Owner) : Form(Owner) { Form.DialogOpens(true); }
            ~TScope() { Form.DialogOpens(false); }
        } Scope(FForm);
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
        return Around([&](IPrompter& P) { return P.MessageBox(Caption, Text, Icon, Buttons, Default); });
    }

private:
    TFScript& FForm;
};

TFScript::TFScript(const QString& ScriptsDir, TVireldo& Core, QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FHost(std::make_unique<TScriptHost>(ScriptsDir))
{
    setObjectName(QStringLiteral("FScript"));
    setWindowTitle(QStringLiteral("Script Output"));
    resize(405, 293);
    setMinimumWidth(328);
    FDialogs = std::make_unique<TDialogs>(*this);
    Services.Prompter = FDialogs.get();
    FApi = std::make_unique<TScriptApi>(*FHost, Core, Services);
    // Scripts never see the item accessor.
    FHost->ApiUnit().removeFunction("GetImageItem");

    auto* Top = new QWidget(this);
    Top->setObjectName(QStringLiteral("Panel1"));
    auto* Row = new QHBoxLayout(Top);
    Row->setContentsMargins(7, 4, 7, 4);
    auto* Copy = new QPushButton(QStringLiteral("Copy To Clipboard"), Top);
    Copy->setObjectName(QStringLiteral("bCopyCb"));
    auto* Save = new QPushButton(QStringLiteral("Save To File"), Top);
    Save->setObjectName(QStringLiteral("bSaveFile"));
    FStop = new QPushButton(QStringLiteral("Stop"), Top);
    FStop->setObjectName(QStringLiteral("bStop"));
    FStop->setEnabled(false);
    auto* Close = new QPushButton(QStringLiteral("Close"), Top);
    Close->setObjectName(QStringLiteral("bClose"));
    Close->setDefault(true);
    Row->addWidget(Copy);
    Row->addWidget(Save);
    Row->addWidget(FStop);
    Row->addStretch();
    Row->addWidget(Close);

    FMemo = new QPlainTextEdit(this);
    FMemo->setObjectName(QStringLiteral("MemoResult"));
    QFont Mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Mono.setPixelSize(12);
    FMemo->setFont(Mono);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemo->setTabChangesFocus(false);
    auto* Col = new QVBoxLayout(this);
    Col->setContentsMargins(0, 0, 0, 0);
    Col->addWidget(Top);
    Col->addWidget(FMemo, 1);

    connect(Copy, &QPushButton::clicked, this, [this] {
        FMemo->selectAll();
        QApplication::clipboard()->setText(FMemo->toPlainText());
    });
    connect(Save, &QPushButton::clicked, this, [this] {
        QString Name;
        if (!Prompter().SaveFileName(QStringLiteral("Save To File"), QStringLiteral("Text Files|*.txt|All Files|*.*"),
                                     Name))
            return;
        const QByteArray Bytes = FMemo->toPlainText().toUtf8();
        QString Cause;
        if (!SaveFileBytes(Name, Bytes.constData(), size_t(Bytes.size()), &Cause))
            Prompter().MessageBox(QStringLiteral("Save To File"),
                                  QStringLiteral("The file \"%1\" could not be written: %2").arg(Name, Cause),
                                  TMsgIcon::Error, mbOK);
    });
    connect(FStop, &QPushButton::clicked, this, [this] { Stop(); });
    connect(Close, &QPushButton::clicked, this, [this] { close(); });

    FHost->OnOutput = [this] { ShowOutput(); };
    FHost->OnRunningChanged = [this](bool Running) { RunningChanged(Running); };
}

TFScript::~TFScript()
{
    FHost->OnOutput = nullptr;
    FHost->OnRunningChanged = nullptr;
}

bool TFScript::Running() const { return FHost->Running(); }

void TFScript::Stop() { FHost->Stop(); }

QString TFScript::Text() const { return FMemo->toPlainText(); }

void TFScript::ShowOverOwner()
{
    if (QWidget* Owner = parentWidget())
        move(Owner->geometry().center() - rect().center());
    show();
    raise();
}

void TFScript::ShowOutput()
{
    const QStringList& Lines = FHost->Output;
    if (Lines.size() < FShownLines) {
        FMemo->clear();
        FShownLines = 0;
    }
    if (FShownLines == Lines.size())
        return;
    // One append for all new lines: a script may leave millions of them.
    FMemo->appendPlainText(Lines.sliced(FShownLines).join(QLatin1Char('\n')));
    FShownLines = int(Lines.size());
    // The caret at the end of the last line would scroll the view sideways (now, or when the
    // window shows and lays out); lines are read from their start.
    QTextCursor Caret = FMemo->textCursor();
    Caret.movePosition(QTextCursor::End);
    Caret.movePosition(QTextCursor::StartOfBlock);
    FMemo->setTextCursor(Caret);
    FMemo->horizontalScrollBar()->setValue(0);
}

void TFScript::RunningChanged(bool Running)
{
    FStop->setEnabled(Running);
    if (Running) {
        // A long run shows the window so that it can be stopped.
        QTimer::singleShot(ShowAfterMs, this, [this] { ShowWhileRunning(); });
    }
}

void TFScript::ShowWhileRunning()
{
    FShowPending = false;
    if (!FHost->Running() || isVisible())
        return;
    // Shown now, it would cover the dialog the script waits on.
    if (FDialogDepth > 0 || QApplication::activeModalWidget()) {
        FShowPending = true;
        if (FDialogDepth == 0)
            QTimer::singleShot(ShowAfterMs, this, [this] { ShowWhileRunning(); });
        return;
    }
    ShowOverOwner();
}

void TFScript::DialogOpens(bool Open)
{
    FDialogDepth += Open ? 1 : -1;
    // The window stays on top of the program, not of the dialogs the script opens.
    if (QWindow* W = windowHandle(); W && (FDialogDepth == 0 || (Open && FDialogDepth == 1)))
        W->setFlag(Qt::WindowStaysOnTopHint, FDialogDepth == 0);
    if (FDialogDepth == 0 && FShowPending)
        ShowWhileRunning();
}

bool TFScript::RunScript(TScript* Script)
{
    if (!Script || FHost->Running())
        return false;
    FApi->StartRun();
    FMemo->clear();
    FShownLines = 0;
    const bool Result = FHost->RunScript(Script);
    // Lines came in as they were added; only what is left is shown (not all of it once more).
    ShowOutput();
    return Result;
}

void TFScript::keyPressEvent(QKeyEvent* Event)
{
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
