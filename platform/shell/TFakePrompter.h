// A prompter for tests: answers every box from queues filled by the test (a default answer
// when a queue is empty) and records each box it was asked to show. Never shows a window.
#pragma once

#include "IPrompter.h"

#include <deque>
#include <optional>
#include <vector>

class TFakePrompter : public IPrompter {
public:
    struct TPrompt {
        QString Kind; // "message", "input", "folder", "open", "save"
        QString Caption;
        QString Text; // message text, input prompt, start folder or file
        TMsgIcon Icon = TMsgIcon::None;
        unsigned Buttons = 0;
    };

    // Answers in order of asking. Empty queues answer Cancel (or the safest button offered),
    // and nothing for input and file boxes.
    std::deque<TMsgResult> MessageAnswers;
    std::deque<std::optional<QString>> InputAnswers;
    std::deque<std::optional<QString>> FolderAnswers;
    std::deque<std::optional<QString>> FileAnswers;

    std::vector<TPrompt> Prompts;

    TMsgResult MessageBox(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons) override;
    bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) override;
    bool SelectFolder(const QString& Caption, const QString& StartFolder, QString& Folder) override;
    bool SelectFolderIn(const QString& Caption, const QString& Root, const QString& StartFolder,
                        QString& Folder) override;
    bool OpenFileName(const QString& Caption, const QString& Filter, QString& FileName) override;
    bool SaveFileName(const QString& Caption, const QString& Filter, QString& FileName) override;

    // The number of boxes of one kind shown so far.
    int Count(const QString& Kind) const;
};
