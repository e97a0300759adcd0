// A prompter for tests: answers every box from queues filled by the test (a default answer
// when a queue is empty) and records each box it was asked to show. Never shows a window.
#pragma once

#include "IPrompter.h"

#include <deque>
#include <functional>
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
        // The button Enter would press (message boxes only).
        TMsgResult Default = TMsgResult::OK;
        // False for a box asked after Abandon: answered at once, never shown.
        bool Shown = true;
        int FilterIndex = 0; // the filter a save box started on (0: none given)
    };

    // Answers in order of asking. Empty queues answer Cancel (or the safest button offered),
    // and nothing for input and file boxes.
    std::deque<TMsgResult> MessageAnswers;
    std::deque<std::optional<QString>> InputAnswers;
    std::deque<std::optional<QString>> FolderAnswers;
    std::deque<std::optional<QString>> FileAnswers;
    // The filter chosen in a save box (empty: the one it started on).
    std::deque<int> FilterAnswers;

    std::vector<TPrompt> Prompts;

    // Runs while a box is shown, as the box's own event loop would (a test may let events run
    // there). A box that is abandoned meanwhile answers as closed, whatever the queues hold.
    std::function<void(const TPrompt&)> WhileShown;

    bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) override;
    bool SelectFolder(const QString& Caption, const QString& StartFolder, QString& Folder) override;
    bool SelectFolderIn(const QString& Caption, const QString& Root, const QString& StartFolder,
                        QString& Folder) override;
    bool OpenFileName(const QString& Caption, const QString& Filter, QString& FileName) override;
    bool SaveFileName(const QString& Caption, const QString& Filter, QString& FileName) override;
    bool SaveFileName(const QString& Caption, const QString& Filter, QString& FileName, int& FilterIndex) override;

    // The number of boxes of one kind shown so far.
    int Count(const QString& Kind) const;

private:
    // Records the box; false when it is to be answered as closed.
    bool Show(TPrompt P);

protected:
    TMsgResult ShowMessageBox(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons,
                              TMsgResult Default) override;
};
