/*
 * Reads short options one letter per call out of its own copy of the arguments, keeping its place
 * in OptInd and in FNextChar, the unread rest of the current option entry. In the default permute
 * mode each call moves the non-options met so far behind the options that followed them, so at the
 * end they sit together and OptInd points at the first.
 */
#include "GetOpts.h"

#include <cstdio>
#include <utility>

TGetOpts::TGetOpts(QStringList Argv) : FArgv(std::move(Argv))
{
    // An empty list gets an empty program name, so FArgv[0] always exists for the error lines and
    // Argc is at least 1.
    if (FArgv.isEmpty())
        FArgv << QString();
}

// Only "-" starts an option here; "/" begins a path.
bool TGetOpts::IsOption(int Index) const
{
    const QString& A = FArgv[Index];
    return A.size() > 1 && A[0] == QLatin1Char('-');
}

// Swaps the block of non-options [FFirstNonOpt, FLastNonOpt) with the options
// [FLastNonOpt, OptInd) that followed it, keeping the order inside each block.
void TGetOpts::Exchange()
{
    int Bottom = FFirstNonOpt;
    int Middle = FLastNonOpt;
    int Top = OptInd;
    // Rotates by swapping the shorter block into place. For [p, N, A, B] with Bottom 1, Middle 2,
    // Top 4: index 1 swaps with 3 giving [p, B, A, N], Top 3; then 1 swaps with 2 giving [p, A, B,
    // N], Bottom 2, and the loop ends.
    while (Top > Middle && Middle > Bottom) {
        if (Top - Middle > Middle - Bottom) {
            const int Len = Middle - Bottom;
            for (int I = 0; I < Len; ++I)
                FArgv.swapItemsAt(Bottom + I, Top - (Middle - Bottom) + I);
            Top -= Len;
        } else {
            const int Len = Top - Middle;
            for (int I = 0; I < Len; ++I)
                FArgv.swapItemsAt(Bottom + I, Middle + I);
            Bottom += Len;
        }
    }
    // The non-option block now starts after the options moved ahead of it and ends where scanning
    // stopped.
    FFirstNonOpt += OptInd - FLastNonOpt;
    FLastNonOpt = OptInd;
}

void TGetOpts::Error(const QString& Line)
{
    if (!OptErr)
        return;
    if (ErrorOutput) {
        ErrorOutput(Line);
        return;
    }
    // A windowed start may have no usable standard output; a failed write is ignored.
    const QByteArray Bytes = (Line + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(Bytes.constData(), 1, static_cast<size_t>(Bytes.size()), stdout);
    std::fflush(stdout);
}

QChar TGetOpts::GetOpt(QString OptString)
{
    OptArg.clear();

    // OptInd 0 marks the first call, which resets the state and reads the ordering prefix once.
    if (OptInd == 0) {
        OptInd = 1;
        FFirstNonOpt = FLastNonOpt = 1;
        OptOpt = QLatin1Char('?');
        FNextChar.clear();
        FOrdering = TOrdering::Permute;
        if (OptString.startsWith(QLatin1Char('+'))) {
            FOrdering = TOrdering::RequireOrder;
            OptString.remove(0, 1);
        } else if (OptString.startsWith(QLatin1Char('-'))) {
            FOrdering = TOrdering::ReturnInOrder;
            OptString.remove(0, 1);
        }
    } else if (OptString.startsWith(QLatin1Char('+')) || OptString.startsWith(QLatin1Char('-'))) {
        OptString.remove(0, 1);
    }

    const int Argc = this->Argc();
    if (FNextChar.isEmpty()) {
        if (FLastNonOpt > OptInd)
            FLastNonOpt = OptInd;
        if (FFirstNonOpt > OptInd)
            FFirstNonOpt = OptInd;

        if (FOrdering == TOrdering::Permute) {
            if (FFirstNonOpt != FLastNonOpt && FLastNonOpt != OptInd)
                Exchange();
            else if (FLastNonOpt != OptInd)
                FFirstNonOpt = OptInd;
            while (OptInd < Argc && !IsOption(OptInd))
                ++OptInd;
            FLastNonOpt = OptInd;
        }

        // "--" ends the options; everything after it joins the non-options.
        if (OptInd != Argc && FArgv[OptInd] == QLatin1String("--")) {
            ++OptInd;
            if (FFirstNonOpt != FLastNonOpt && FLastNonOpt != OptInd)
                Exchange();
            else if (FFirstNonOpt == FLastNonOpt)
                FFirstNonOpt = OptInd;
            FLastNonOpt = Argc;
            OptInd = Argc;
        }

        if (OptInd == Argc) {
            if (FFirstNonOpt != FLastNonOpt)
                OptInd = FFirstNonOpt;
            return QChar(EndOfOptions);
        }

        if (!IsOption(OptInd)) {
            if (FOrdering == TOrdering::RequireOrder)
                return QChar(EndOfOptions);
            OptArg = FArgv[OptInd++];
            return QChar(0);
        }

        FNextChar = FArgv[OptInd].mid(1);
    }

    const QChar C = FNextChar[0];
    FNextChar.remove(0, 1);
    // OptInd moves on only once the entry is used up, so "-fe" yields 'f' and then 'e'.
    if (FNextChar.isEmpty())
        ++OptInd;

    const int Pos = OptString.indexOf(C);
    // ':' only marks arguments in OptString and is never a letter.
    if (Pos < 0 || C == QLatin1Char(':')) {
        Error(FArgv[0] + QStringLiteral(": illegal option -- ") + C);
        OptOpt = C;
        return QLatin1Char('?');
    }

    const bool TakesArg = Pos + 1 < OptString.size() && OptString[Pos + 1] == QLatin1Char(':');
    if (!TakesArg)
        return C;
    const bool Optional = Pos + 2 < OptString.size() && OptString[Pos + 2] == QLatin1Char(':');

    if (Optional) {
        if (!FNextChar.isEmpty()) {
            OptArg = FNextChar;
            // OptInd has not moved past this entry yet, since letters remained, so it steps over
            // it here: "-bx" gives OptArg "x".
            ++OptInd;
        } else if (OptInd < Argc && !FArgv[OptInd].startsWith(QLatin1Char('-'))) {
            // The next entry is the value unless it looks like an option.
            OptArg = FArgv[OptInd++];
        }
        FNextChar.clear();
        return C;
    }

    QChar Result = C;
    if (!FNextChar.isEmpty()) {
        OptArg = FNextChar;
        ++OptInd;
    } else if (OptInd == Argc) {
        Error(FArgv[0] + QStringLiteral(": option requires an argument -- ") + C);
        OptOpt = C;
        Result = OptString.startsWith(QLatin1Char(':')) ? QLatin1Char(':') : QLatin1Char('?');
    } else {
        OptArg = FArgv[OptInd++];
    }
    FNextChar.clear();
    return Result;
}
