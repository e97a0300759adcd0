// A short-option command-line reader in the manner of GNU getopt: option letters one by one,
// optional ("x::") and required ("x:") arguments, "--", and non-options moved behind the options
// (or returned in order with a leading '-', or ending the scan with a leading '+').
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>

class TGetOpts {
public:
    // GetOpt's result when no option is left.
    static constexpr char16_t EndOfOptions = 0xFF;

    // Argv[0] is the program's path; the entries are taken as they are (no re-splitting).
    explicit TGetOpts(QStringList Argv);

    // The next option letter; '?' for an unknown letter or (without a leading ':' in OptString)
    // a missing argument; ':' for a missing argument when OptString begins with ':'; #0 for a
    // non-option in return-in-order mode; EndOfOptions at the end.
    QChar GetOpt(QString OptString);

    // The argument vector, permuted by GetOpt so that the non-options end up behind the options.
    const QStringList& Argv() const { return FArgv; }
    int Argc() const { return static_cast<int>(FArgv.size()); }

    QString OptArg;                  // the argument of the last option
    int OptInd = 0;                  // the next entry to scan; 0 before the first call
    QChar OptOpt = QLatin1Char('?'); // the offending letter of the last error
    bool OptErr = true;              // write error lines

    // Where error lines go (one call per line, without the line break); standard output when empty.
    std::function<void(const QString&)> ErrorOutput;

private:
    enum class TOrdering { RequireOrder, Permute, ReturnInOrder };

    bool IsOption(int Index) const;
    void Exchange();
    void Error(const QString& Line);

    QStringList FArgv;
    TOrdering FOrdering = TOrdering::Permute;
    int FFirstNonOpt = 1;
    int FLastNonOpt = 1;
    QString FNextChar; // the rest of the option entry being read; empty when none is pending
};
