/*
 * Builds the text a user reads from a TError and turns the exception being handled into a TError,
 * naming its text through a rethrow.
 */
#include "vdError.h"

#include <exception>
#include <new>

QString TError::FullText() const
{
    // The cause adds nothing when empty, equal, or contained: Message "Save failed: disk full"
    // with Cause "disk full" gives Message alone.
    if (Cause.isEmpty() || Cause == Message || Message.contains(Cause))
        return Message;
    if (Message.isEmpty())
        return Cause;
    return Message + QStringLiteral("\n\n") + Cause;
}

TError TError::Reworded(QString NewMessage) const
{
    return TError{std::move(NewMessage), Cause.isEmpty() ? Message : Cause, Caption};
}

namespace {
QString CurrentExceptionText()
{
    try {
        // Rethrows the active exception so the handlers below can sort it by type; with none
        // active, std::terminate is called.
        throw;
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
} // namespace

TError TError::FromCurrentException(QString Message)
{
    return TError{std::move(Message), CurrentExceptionText(), QString()};
}

TError TError::FromCurrentException() { return TError{CurrentExceptionText(), QString(), QString()}; }
