// The shared set-up of the imaging tests that work on files: a temp folder, the JPEG library
// switched on before each test and again after it (a test may switch it off to try the "library
// absent" paths), and helpers that write and read a file and encode a bitmap as JPEG bytes.
#pragma once
#include "../platform/codecs/CodecStatus.h"
#include "ImageFiles.h"
#include "JpegCodec.h"
#include "TBitmap32.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The bitmap as a JPEG file's bytes at Quality; a failed encode fails the test.
inline QByteArray EncodeJpeg(const TBitmap32& Bitmap, int Quality)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(Took(JpegEncode(Bitmap, Quality, bytes), error)) << error;
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

class TImagingFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InitJpegSupport();
    }
    void TearDown() override { InitJpegSupport(); }
    // Writes Bytes to Name in the temp folder; returns the file's path.
    QString Write(const QString& Name, const QByteArray& Bytes)
    {
        const QString path = dir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(Bytes), Bytes.size());
        return path;
    }
    // The file's bytes; empty when it cannot be read.
    QByteArray Read(const QString& Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};
