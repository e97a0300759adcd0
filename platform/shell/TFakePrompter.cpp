#include "TFakePrompter.h"

namespace {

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

TMsgResult TFakePrompter::MessageBox(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons)
{
    Prompts.push_back({QStringLiteral("message"), Caption, Text, Icon, Buttons});
    if (!MessageAnswers.empty()) {
        const TMsgResult R = MessageAnswers.front();
        MessageAnswers.pop_front();
        return R;
    }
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
    Prompts.push_back({QStringLiteral("input"), Caption, Prompt});
    return Answer(InputAnswers, Value);
}

bool TFakePrompter::SelectFolder(const QString& Caption, const QString& StartFolder, QString& Folder)
{
    Prompts.push_back({QStringLiteral("folder"), Caption, StartFolder});
    return Answer(FolderAnswers, Folder);
}

bool TFakePrompter::SelectFolderIn(const QString& Caption, const QString& Root, const QString& StartFolder,
                                   QString& Folder)
{
    Prompts.push_back({QStringLiteral("folder"), Caption, StartFolder});
    QString Answered;
    if (!Answer(FolderAnswers, Answered) || !FolderWithinRoot(Root, Answered))
        return false;
    Folder = Answered;
    return true;
}

bool TFakePrompter::OpenFileName(const QString& Caption, const QString&, QString& FileName)
{
    Prompts.push_back({QStringLiteral("open"), Caption, FileName});
    return Answer(FileAnswers, FileName);
}

bool TFakePrompter::SaveFileName(const QString& Caption, const QString&, QString& FileName)
{
    Prompts.push_back({QStringLiteral("save"), Caption, FileName});
    return Answer(FileAnswers, FileName);
}

int TFakePrompter::Count(const QString& Kind) const
{
    int N = 0;
    for (const TPrompt& P : Prompts)
        N += P.Kind == Kind;
    return N;
}
