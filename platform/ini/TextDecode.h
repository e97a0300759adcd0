// Decoding of the text files the program reads (INI, order files, scripts): a UTF-8 or UTF-16
// BOM decides, else valid UTF-8, else Windows-1252.
#pragma once
#include <QByteArray>
#include <QString>

// How the bytes were decoded; a writer may keep the UTF-8 BOM of the file it rewrites.
enum class TTextEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Windows1252 };

QString DecodeText(const QByteArray& bytes, TTextEncoding* found = nullptr);
// Windows-1252 to text (the 0x80-0x9F range mapped to its typographic characters).
QString DecodeWindows1252(const char* data, qsizetype size);
