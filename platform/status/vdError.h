// TError, TStatus and TResult: the one way a layer below the windows reports a failure. The code
// that detects an error writes the message the user reads and keeps the cause (the library's or
// the exception's text); callers pass the value on unchanged, and only ui/ shows it, through the
// prompter seam. Exceptions stay inside a layer: ESQLiteError is caught where the catalogue or
// the core calls the database and turned into a TError.
#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// One failure: what the user reads and what lay beneath it.
struct TError {
    // What went wrong, in the user's words.
    QString Message;
    // What the detecting code caught: a library or exception message, an errno text; may be empty.
    QString Cause;
    // Title of the box that shows it; empty leaves the title to the prompter.
    QString Caption;

    // Message, with the cause on its own paragraph when it adds something.
    [[nodiscard]] QString FullText() const;
    // The same failure in the caller's words: Message, with this error's cause beneath it (or,
    // when it has none, its message), so that what the detector found is never lost.
    [[nodiscard]] TError Reworded(QString NewMessage) const;

    // The error with Message and the text of the exception being handled as its cause.
    // Call only inside a catch block.
    [[nodiscard]] static TError FromCurrentException(QString Message);
    // The error whose message is the exception's own text (for errors that are already worded
    // for the user, such as ESQLiteError's "SQLite3 error: ..."). Call only inside a catch block.
    [[nodiscard]] static TError FromCurrentException();
};

// The result of an operation that gives nothing back but can fail. Default-constructed is success.
class [[nodiscard]] TStatus {
public:
    TStatus() = default;
    TStatus(TError Error) : FError(std::move(Error)) {}

    [[nodiscard]] bool Ok() const { return !FError.has_value(); }
    explicit operator bool() const { return Ok(); }
    // The failure; only when !Ok().
    [[nodiscard]] const TError& Error() const { return *FError; }

private:
    std::optional<TError> FError;
};

// A value or the error that kept it from being made.
template <class T> class [[nodiscard]] TResult {
public:
    TResult(T Value) : FValue(std::in_place_index<0>, std::move(Value)) {}
    TResult(TError Error) : FValue(std::in_place_index<1>, std::move(Error)) {}

    [[nodiscard]] bool Ok() const { return FValue.index() == 0; }
    explicit operator bool() const { return Ok(); }
    // The value; only when Ok().
    [[nodiscard]] const T& Value() const& { return std::get<0>(FValue); }
    [[nodiscard]] T& Value() & { return std::get<0>(FValue); }
    [[nodiscard]] T&& Value() && { return std::get<0>(std::move(FValue)); }
    // The failure; only when !Ok().
    [[nodiscard]] const TError& Error() const { return std::get<1>(FValue); }
    // The status alone, for a caller that passes the failure on.
    [[nodiscard]] TStatus Status() const { return Ok() ? TStatus() : TStatus(Error()); }

private:
    std::variant<T, TError> FValue;
};
