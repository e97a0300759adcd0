// TScript: one script file known to the scripts menu — its header values, its compiled program
// (kept until the file or an include changes) and its own configuration file.
#pragma once
#include "vdError.h"

#include <QString>
#include <QStringList>

#include <memory>

class TIniFile;
namespace vscript {
class CompiledProgram;
}

class TScript {
public:
    explicit TScript(const QString& configDir);
    ~TScript();
    TScript(const TScript&) = delete;
    TScript& operator=(const TScript&) = delete;

    QString ConfigDir;
    QString Title;
    QString Author;
    QString Description;
    QString FileName;
    QStringList Attach;
    int Icon = -1;
    std::shared_ptr<const vscript::CompiledProgram> Program;
    bool Compiled = false;
    double FileTime = 0;
    std::unique_ptr<TIniFile> ConfigIni;
    QString ConfigFile;

    // Opens ConfigDir + FileName + ".ini"; an empty name means the script's own file (named after
    // the script file). Names that are absolute or climb out of ConfigDir are refused (False, no
    // file open). Otherwise the result is whether the file exists now; one that is there but is no
    // regular file (a named pipe is never waited on) or cannot be read gives False with no file
    // open, and Status (when given) is then the error naming it.
    bool ConfigLoad(const QString& fileName = QString(), TStatus* Status = nullptr);

    // Header parsing over the lines of a script file.
    static QString ReadHeaderValue(const QStringList& lines, const QString& key);
    // True when the first line marks the script as hidden.
    static bool IsHiddenLine(const QString& firstLine);
    // Fills the header fields from the lines; FileName gives the fallback title.
    void ReadHeader(const QStringList& lines);
};
