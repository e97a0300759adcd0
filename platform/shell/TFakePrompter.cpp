/*
 * Every box passes through Show, which records it in Prompts, and is then answered from the front
 * of its queue. A box asked after Abandon is recorded as not shown and answered as closed. An
 * Abandon made inside WhileShown also makes the answer the closed one, whatever the queues hold.
 */
#include "TFakePrompter.h"

namespace {

// Pops one queued answer. An empty queue and a queued nullopt both mean Cancel and leave Value
// untouched, so a test can cancel one box and still answer later ones.
bool Answer(std::deque<std::optional<QString>>& Queue, QString& Value)
{
    if (Queue.empty())
        return false;
    const std::optional<QString> A = Queue.front();
    Queue.pop_front();
    if (!A)
        return false;
    Value = *A;
    return true;
}

} // namespace

bool TFakePrompter::Show(TPrompt P)
{
    // Abandoned is checked again after WhileShown because the callback may abandon the prompter
    // while the box counts as open.
    P.Shown = !Abandoned();
    Prompts.push_back(P);
    if (!P.Shown)
        return false;
    if (WhileShown)
        WhileShown(P);
    return !Abandoned();
}

TMsgResult TFakePrompter::ShowMessageBox(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons,
                                         TMsgResult Default)
{
    if (!Show({QStringLiteral("message"), Caption, Text, Icon, Buttons, Default}))
        return ClosedAnswer(Buttons);
    if (!MessageAnswers.empty()) {
        const TMsgResult R = MessageAnswers.front();
        MessageAnswers.pop_front();
        return R;
    }
    // With no queued answer the order is Cancel, No, Abort, then OK: mbYesNo answers No and
    // mbAbortRetryIgnore answers Abort.
    if (Buttons & mbCancel)
        return TMsgResult::Cancel;
    if (Buttons & mbNo)
        return TMsgResult::No;
    if (Buttons & mbAbort)
        return TMsgResult::Abort;
    return TMsgResult::OK;
}

bool TFakePrompter::InputQuery(const QString& Caption, const QString& Prompt, QString& Value)
{
    if (!Show({QStringLiteral("input"), Caption, Prompt}))
        return false;
    return Answer(InputAnswers, Value);
}

bool TFakePrompter::SelectFolder(const QString& Caption, const QString& StartFolder, QString& Folder)
{
    if (!Show({QStringLiteral("folder"), Caption, StartFolder}))
        return false;
    return Answer(FolderAnswers, Folder);
}

bool TFakePrompter::SelectFolderIn(const QString& Caption, const QString& Root, const QString& StartFolder,
                                   QString& Folder)
{
    if (!Show({QStringLiteral("folder"), Caption, StartFolder}))
        return false;
    // The answer goes through a local, so Folder keeps its value when the queued answer lies
    // outside Root; that answer is consumed either way.
    QString Answered;
    if (!Answer(FolderAnswers, Answered) || !FolderWithinRoot(Root, Answered))
        return false;
    Folder = Answered;
    return true;
}

// Filter is not used; FileName is recorded as the start file before the answer overwrites it.
bool TFakePrompter::OpenFileName(const QString& Caption, const QString&, QString& FileName)
{
    if (!Show({QStringLiteral("open"), Caption, FileName}))
        return false;
    return Answer(FileAnswers, FileName);
}

bool TFakePrompter::SaveFileName(const QString& Caption, const QString&, QString& FileName)
{
    if (!Show({QStringLiteral("save"), Caption, FileName}))
        return false;
    return Answer(FileAnswers, FileName);
}

bool TFakePrompter::SaveFileName(const QString& Caption, const QString&, QString& FileName, int& FilterIndex)
{
    TPrompt P{QStringLiteral("save"), Caption, FileName};
    P.FilterIndex = FilterIndex;
    if (!Show(P))
        return false;
    // The filter answer is popped before the file answer and is applied even when the file answer
    // then cancels; an empty filter queue leaves FilterIndex as it started.
    if (!FilterAnswers.empty()) {
        FilterIndex = FilterAnswers.front();
        FilterAnswers.pop_front();
    }
    return Answer(FileAnswers, FileName);
}

int TFakePrompter::Count(const QString& Kind) const
{
    int N = 0;
    // The comparison adds 1 for each matching box and 0 otherwise.
    for (const TPrompt& P : Prompts)
        N += P.Kind == Kind;
    return N;
}
