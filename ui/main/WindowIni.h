// The window-state file "Window.ini": INI sections of the main window and other windows (read
// and written by TIniFile), then, from the line "[Items]" to the end, the toolbar layout. Values
// are kept in file order and unknown sections and lines survive a save. Saved through a temp
// file and a rename.
#pragma once

#include "TIniFile.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class TWindowIni {
public:
    // The line that starts the toolbar layout.
    static inline const QString ItemsLine = QStringLiteral("[Items]");

    // Reads FileName; a missing file gives an empty storage. False with Error when the file
    // exists but cannot be read (the storage is then empty).
    bool Load(const QString& FileName, QString* Error = nullptr);
    // Writes the INI part followed by Layout (which starts with ItemsLine when not empty).
    bool Save(const QString& FileName, const QStringList& Layout, QString* Error = nullptr) const;

    // The size of the file when it was loaded; -1 when it did not exist.
    int64_t LoadedSize() const { return loadedSize_; }
    // The layout lines read from the file (from "[Items]" on), empty when there were none.
    const QStringList& Layout() const { return layout_; }
    // The INI part as lines, without the layout.
    QStringList Lines() const;

    QString ReadString(const QString& Section, const QString& Key, const QString& Default = QString()) const;
    int ReadInteger(const QString& Section, const QString& Key, int Default) const;
    // TRUE, YES, Y / FALSE, NO, N in any case, or a whole number (not 0 is true).
    bool ReadBool(const QString& Section, const QString& Key, bool Default) const;
    double ReadFloat(const QString& Section, const QString& Key, double Default) const;
    bool HasKey(const QString& Section, const QString& Key) const;

    void WriteString(const QString& Section, const QString& Key, const QString& Value);
    void WriteInteger(const QString& Section, const QString& Key, int Value);
    // Written as TRUE or FALSE.
    void WriteBool(const QString& Section, const QString& Key, bool Value);
    // Written with '.' whatever the locale, shortest exact form.
    void WriteFloat(const QString& Section, const QString& Key, double Value);

private:
    TIniFile ini_;
    QStringList layout_;
    int64_t loadedSize_ = -1;
};
