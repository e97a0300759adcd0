// The name codec must not make a second folder load slower: it decodes every listed name.
#include "FileNameCodec.h"
#include "NativeFile.h"
#include "vdFolderListing.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Every benchmark here reports items processed as iterations times kNames, so the rates read per
// name.
constexpr int kNames = 100000;

std::vector<QByteArray> MakeNames(bool Ascii)
{
    std::vector<QByteArray> Names;
    Names.reserve(kNames);
    for (int I = 0; I < kNames; ++I) {
        QByteArray Name = "IMG_" + QByteArray::number(I) + ".jpg";
        if (!Ascii)
            Name.prepend(I % 2 ? "caf\xc3\xa9 " : "caf\xe9 ");
        Names.push_back(Name);
    }
    return Names;
}

// Arg 1 runs the ASCII names, Arg 0 the mixed names, for this and each of the other three codec
// benchmarks.
void BM_DecodeFileName(benchmark::State& State)
{
    const auto Names = MakeNames(State.range(0) != 0);
    for (auto _ : State)
        for (const QByteArray& N : Names)
            benchmark::DoNotOptimize(DecodeFileName(N));
    State.SetItemsProcessed(State.iterations() * kNames);
}
BENCHMARK(BM_DecodeFileName)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Qt's own decoder over the same names, as the baseline the name codec is measured against.
void BM_QtDecodeName(benchmark::State& State)
{
    const auto Names = MakeNames(State.range(0) != 0);
    for (auto _ : State)
        for (const QByteArray& N : Names)
            benchmark::DoNotOptimize(QFile::decodeName(N));
    State.SetItemsProcessed(State.iterations() * kNames);
}
BENCHMARK(BM_QtDecodeName)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_EncodeFileName(benchmark::State& State)
{
    // The texts are made outside the timed loop from the codec's own decode, so the encoder sees
    // just what a listing would hand it.
    std::vector<QString> Texts;
    for (const QByteArray& N : MakeNames(State.range(0) != 0))
        Texts.push_back(DecodeFileName(N));
    for (auto _ : State)
        for (const QString& T : Texts)
            benchmark::DoNotOptimize(EncodeFileName(T));
    State.SetItemsProcessed(State.iterations() * kNames);
}
BENCHMARK(BM_EncodeFileName)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_QtEncodeName(benchmark::State& State)
{
    std::vector<QString> Texts;
    // Qt's pair is kept together: its encoder gets texts from its own decoder.
    for (const QByteArray& N : MakeNames(State.range(0) != 0))
        Texts.push_back(QFile::decodeName(N));
    for (auto _ : State)
        for (const QString& T : Texts)
            benchmark::DoNotOptimize(QFile::encodeName(T));
    State.SetItemsProcessed(State.iterations() * kNames);
}
BENCHMARK(BM_QtEncodeName)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The whole listing of a folder of 20,000 files of 128 bytes (readdir, stat, decode, sort).
void BM_FolderListing(benchmark::State& State)
{
    // The 20,000 files are written once, before timing, and go when QTemporaryDir is destroyed at
    // the end.
    QTemporaryDir Dir;
    const QByteArray Root = QFile::encodeName(Dir.path()) + "/";
    const QByteArray Data(128, 'x');
    for (int I = 0; I < 20000; ++I) {
        const QByteArray Path = Root + "IMG_" + QByteArray::number(I) + ".jpg";
        const int Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        // A failed open or a short write ends the benchmark with no iterations run.
        if (Fd < 0 || ::write(Fd, Data.constData(), size_t(Data.size())) != Data.size()) {
            State.SkipWithError("cannot write the folder");
            return;
        }
        ::close(Fd);
    }
    for (auto _ : State) {
        // A fresh listing each iteration, and Take passed to DoNotOptimize, so every iteration
        // pays for a whole listing.
        TFolderListing Listing(DecodeFileName(Root), 0, {});
        benchmark::DoNotOptimize(Listing.Take());
    }
    State.SetItemsProcessed(State.iterations() * 20000);
}
BENCHMARK(BM_FolderListing)->Unit(benchmark::kMillisecond);

// Opening a file for a decode: by its bytes (OpenForRead) against QFile's own open.
void BM_OpenFile(benchmark::State& State)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("photo.jpg"));
    {
        QFile F(Path);
        if (!F.open(QIODevice::WriteOnly) || F.write(QByteArray(4096, 'x')) != 4096) {
            State.SkipWithError("cannot write the file");
            return;
        }
    }
    // Both branches open unbuffered, so the two differ only in how the file is opened.
    const bool Ours = State.range(0) != 0;
    for (auto _ : State) {
        QFile F;
        bool Ok;
        if (Ours) {
            Ok = OpenForRead(F, Path, QIODevice::Unbuffered);
        } else {
            F.setFileName(Path);
            Ok = F.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        }
        char Head[16];
        // Sixteen bytes are read so each open is followed by a real read; when Ok is false the &&
        // skips the read.
        benchmark::DoNotOptimize(Ok && F.read(Head, sizeof Head) == sizeof Head);
    }
    State.SetLabel(Ours ? "OpenForRead" : "QFile::open");
}
BENCHMARK(BM_OpenFile)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
