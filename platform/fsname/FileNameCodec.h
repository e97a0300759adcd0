// File names between the file system (any byte string without NUL) and QString, with nothing lost:
// valid UTF-8 reads as usual, and each byte that is not part of valid UTF-8 becomes one private-use
// character U+F780..U+F7FF (U+F700 + the byte) that EncodeFileName turns back into that byte. The
// UTF-8 of those private-use characters themselves is escaped byte by byte, so every byte string
// comes back whole. Every name from or to the file system goes through here, never through
// QFile::encodeName/decodeName (which turn such bytes into U+FFFD). Reentrant.
#pragma once
#include <QByteArray>
#include <QString>

#include <string>

class QUrl;

// The first and last escape character (bytes 0x80 and 0xFF).
inline constexpr char16_t FILE_NAME_ESCAPE_FIRST = 0xF780;
inline constexpr char16_t FILE_NAME_ESCAPE_LAST = 0xF7FF;

// The name or path the bytes Bytes (Size of them) stand for.
[[nodiscard]] QString DecodeFileName(const char* Bytes, qsizetype Size);
[[nodiscard]] QString DecodeFileName(const QByteArray& Bytes);
// A NUL-terminated name, as readdir and the C library hand them out.
[[nodiscard]] QString DecodeFileName(const char* Bytes);
// The bytes of Name for the file system. An escape character becomes its byte; everything else
// is UTF-8 (a lone surrogate, which no decoded name holds, becomes U+FFFD).
[[nodiscard]] QByteArray EncodeFileName(const QString& Name);
// EncodeFileName as a std::string, for the layers that take paths that way.
[[nodiscard]] std::string NativePath(const QString& Name);
// The process's current folder, its bytes kept (QDir::currentPath would lose the ones that are not
// UTF-8); empty when it cannot be read (removed, or no permission on a parent).
[[nodiscard]] QString CurrentWorkingFolder();
// The "file://" URL of an absolute path, its bytes percent-encoded (QUrl::fromLocalFile would
// percent-encode the escape characters' UTF-8 instead), fully encoded.
[[nodiscard]] QByteArray LocalFileUrl(const QString& AbsolutePath);
// The path of a "file:" URL by the bytes its percent-encoding stands for (QUrl::toLocalFile turns
// bytes that are not UTF-8 into U+FFFD); empty for any other URL.
[[nodiscard]] QString LocalFilePath(const QUrl& Url);
