// TIniFile: an INI file held in memory, read with the rules the program's settings files have
// always had, and written back whole with the order of sections, keys and comments kept.
//
// Reading rules: section and key names compare without regard to case; names and values are
// trimmed and one pair of surrounding quotes ("" or '') is dropped from a value; when a key (or
// a section) appears twice the first one wins. ReadInteger takes decimal text or hexadecimal
// after "$" or "0x"; ReadBool is ReadInteger <> 0; ReadFloat uses '.' whatever the locale.
// Text that is not a number gives the default; a damaged file reads as far as it can and never
// throws. Files are decoded as TextDecode.h says and written as UTF-8.
//
// Not thread-safe: one thread uses an instance at a time.
#pragma once
#include "vdError.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TIniFile {
public:
    // Reads FileName when it exists; a missing or unreadable file reads as empty.
    explicit TIniFile(const QString& fileName = QString());
    // Holds bytes as the content of fileName without reading the file (for a caller that read it
    // itself); decoded and saved as a file read here.
    TIniFile(const QString& fileName, const QByteArray& bytes);

    const QString& FileName() const { return fileName_; }
    // Replaces the content with that of the file (empty when it cannot be read).
    // False when the file exists but cannot be read.
    bool Reload();
    // Replaces the content by parsing text, as if it were the file's.
    void SetText(const QString& text);
    // The whole file as it would be saved.
    QString Text() const;

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int32_t ReadInteger(const QString& section, const QString& key, int32_t def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    double ReadFloat(const QString& section, const QString& key, double def) const;
    // A colour as 0xAARRGGBB: decimal or "$" / "0x" hexadecimal; missing, empty or bad text
    // gives the default.
    uint32_t ReadColor(const QString& section, const QString& key, uint32_t def) const;

    // Writes replace the first occurrence of the key, or append the key to the first section of
    // that name (a new section goes at the end). A key that is empty, contains '=' or a line
    // break, or starts with '[' or ';' cannot be stored and is refused (False); line breaks in a
    // value become spaces, and a value whose spaces or quotes would not survive reading is quoted.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int64_t value);
    bool WriteBool(const QString& section, const QString& key, bool value);
    bool WriteFloat(const QString& section, const QString& key, double value);
    // "$" and eight upper-case hexadecimal digits.
    bool WriteColor(const QString& section, const QString& key, uint32_t value);

    // Section names in file order, each once (first spelling).
    QStringList ReadSections() const;
    // Key names of a section in file order, each once.
    QStringList ReadSection(const QString& section) const;
    // "key=value" for each key of a section, values as ReadString returns them.
    QStringList ReadSectionValues(const QString& section) const;
    // Every non-empty, non-comment line of a section as written (trimmed), for sections that
    // hold lists rather than keys.
    QStringList ReadSectionLines(const QString& section) const;

    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);
    void Clear();

    // Saves the whole file through a temp file in the same folder and a rename. On failure the
    // old file is untouched; the error names the file, the system's reason is its cause.
    [[nodiscard]] TStatus UpdateFile() const;

    // The integer rule alone: decimal with sign, or hexadecimal after "$", "0x" or "0X"
    // (hexadecimal wraps to 32 bits). False for anything else.
    static bool ParseInteger(const QString& text, int64_t& value);

private:
    struct Line {
        QString raw;   // the line as it stands in the file
        QString key;   // trimmed key; empty for comments, blanks and other lines
        QString value; // trimmed value, quotes dropped
    };
    struct Section {
        QString name; // empty for the lines before the first section header
        bool header = false;
        QString rawHeader;
        std::vector<Line> lines;
    };

    const Line* FindLine(const QString& section, const QString& key) const;
    Section* FindSection(const QString& section);
    const Section* FindSectionC(const QString& section) const;

    QString fileName_;
    bool bom_ = false;
    std::vector<Section> sections_;
};
