// A desktop for tests: records every request as one line ("trash /a/b.jpg", "url https://..."),
// touches nothing outside, and succeeds unless the test sets Fail.
#pragma once

#include "IDesktop.h"

class TFakeDesktop : public IDesktop {
public:
    QStringList Calls;
    bool Fail = false;

    TStatus MoveToTrash(const QString& Path) override;
    bool OpenFile(const QString& Path) override;
    bool OpenUrl(const QString& Url) override;
    bool OpenFolder(const QString& Folder) override;
    bool ShowInFileManager(const QString& Path) override;
    bool ShowProperties(const QString& Path) override;
    TStatus StartProgram(const QString& Program, const QStringList& Arguments, const QString& WorkingDir) override;
    TStatus SetWallpaper(const QString& ImagePath) override;

private:
    TStatus Record(const QString& Line);
};
