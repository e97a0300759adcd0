// The catalogue's face: the storage layer throws ESQLiteError into catalogue/, and every public
// routine of the catalogue turns it into the TStatus or TResult it returns. Used by this folder's
// sources only.
#pragma once
#include "SQLite3Wrap.h"
#include "vdError.h"

#include <new>
#include <type_traits>
#include <utility>

// What a failed read or change of the catalogue tells a caller that has no words of its own.
inline QString CatalogueReadFailed() { return QStringLiteral("The catalogue could not be read."); }
inline QString CatalogueWriteFailed() { return QStringLiteral("The catalogue could not be changed."); }

// A failure a routine of this folder met through a call that returns a status (the host's), carried
// out of the transaction it undoes; CatalogueGuard returns it as it stands.
struct ECatalogueFailure {
    TError Error;
};

// The value of Result; its failure thrown as ECatalogueFailure.
template <class T> T Must(TResult<T> Result)
{
    if (!Result)
        throw ECatalogueFailure{Result.Error()};
    return std::move(Result).Value();
}

// Runs Body; its value (none for void) as the result, or, when the storage layer threw, the error
// Message with the exception's text (SQLite's message) as its cause. A transaction Body opened
// has been undone by then.
template <class F> auto CatalogueGuard(const QString& Message, F&& Body)
{
    using R = std::invoke_result_t<F&>;
    using Out = std::conditional_t<std::is_void_v<R>, TStatus, TResult<R>>;
    try {
        if constexpr (std::is_void_v<R>) {
            Body();
            return Out();
        } else {
            return Out(Body());
        }
    } catch (const ECatalogueFailure& Failure) {
        return Out(Failure.Error);
    } catch (const ESQLiteError&) {
        return Out(TError::FromCurrentException(Message));
    } catch (const std::bad_alloc&) {
        return Out(TError::FromCurrentException(Message));
    }
}
