/*
 * Tests TError, TStatus and TResult. They check how an error is built from a caught exception of
 * several kinds, how FullText joins message and cause without saying the cause twice, how Reworded
 * puts in a new message while keeping the cause and caption, and how TStatus and TResult carry
 * either a failure or a value.
 */
#include "SQLite3Wrap.h"
#include "vdError.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// Throws inside a catch-all so that FromCurrentException sees an active exception. A null Message
// selects the overload without a message; the second case shows it puts the exception's text in
// Message and leaves Cause empty. A default TError is returned when nothing was thrown.
TError Caught(const std::function<void()>& Throw, const QString& Message)
{
    try {
        Throw();
    } catch (...) {
        return Message.isNull() ? TError::FromCurrentException() : TError::FromCurrentException(Message);
    }
    return {};
}

TEST(Error, CaughtExceptionKeepsItsTextAsTheCause)
{
    const TError sql =
        Caught([] { throw ESQLiteError("disk I/O error", 10); }, QStringLiteral("Could not save the rating."));
    EXPECT_EQ(sql.Message, "Could not save the rating.");
    // An SQLite error's text gains the "SQLite3 error: " prefix in Cause. FullText puts a blank
    // line between message and cause.
    EXPECT_EQ(sql.Cause, "SQLite3 error: disk I/O error");
    EXPECT_EQ(sql.FullText(), "Could not save the rating.\n\nSQLite3 error: disk I/O error");

    const TError worded = Caught([] { throw std::runtime_error("File is locked"); }, QString());
    EXPECT_EQ(worded.Message, "File is locked");
    EXPECT_TRUE(worded.Cause.isEmpty());

    const TError unknown = Caught([] { throw 42; }, QStringLiteral("Thumbnail failed"));
    EXPECT_EQ(unknown.Cause, "Unknown error");
    const TError memory = Caught([] { throw std::bad_alloc(); }, QStringLiteral("Thumbnail failed"));
    EXPECT_EQ(memory.Cause, "Out of memory");
}

TEST(Error, FullTextDoesNotRepeatTheCause)
{
    // An empty cause gives the message alone, and a cause the message already holds is not added
    // again. An empty message gives the cause alone; otherwise the message and cause are joined by
    // a blank line.
    struct {
        QString Message, Cause, Full;
    } const cases[] = {
        {"Copy failed.", "", "Copy failed."},
        {"Copy failed.", "Copy failed.", "Copy failed."},
        {"Copy failed: disk full", "disk full", "Copy failed: disk full"},
        {"", "disk full", "disk full"},
        {"Copy failed.", "disk full", "Copy failed.\n\ndisk full"},
    };
    for (const auto& c : cases)
        EXPECT_EQ((TError{c.Message, c.Cause, {}}.FullText()), c.Full) << c.Message.toStdString();
}

TEST(Error, RewordedKeepsWhatTheDetectorFound)
{
    struct {
        TError Found;
        QString Message, Cause;
    } const cases[] = {
        {{"The catalogue could not be changed.", "SQLite3 error: disk I/O error", "Catalogue"},
         "The rating could not be stored.",
         "SQLite3 error: disk I/O error"},
        // A refusal worded by the detector keeps its words beneath the caller's.
        {{"The target folder is already catalogued.", "", ""}, "x could not be moved.",
         "The target folder is already catalogued."},
    };
    for (const auto& c : cases) {
        // In the second case the old message, which had no cause beneath it, becomes the cause
        // under the caller's new message.
        const TError e = c.Found.Reworded(c.Message);
        EXPECT_EQ(e.Message, c.Message);
        EXPECT_EQ(e.Cause, c.Cause);
        EXPECT_EQ(e.Caption, c.Found.Caption);
    }
}

TEST(Error, StatusAndResultCarryTheFailure)
{
    TStatus ok;
    EXPECT_TRUE(ok.Ok());
    // A TError converts to a failed TStatus, which tests false.
    TStatus failed = TError{"No database", "not open", {}};
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.Error().Cause, "not open");

    TResult<int> value = 7;
    ASSERT_TRUE(value);
    EXPECT_EQ(value.Value(), 7);
    EXPECT_TRUE(value.Status().Ok());
    TResult<int> none = TError{"No value", {}, {}};
    ASSERT_FALSE(none.Ok());
    EXPECT_EQ(none.Error().Message, "No value");
    EXPECT_EQ(none.Status().Error().Message, "No value");
}

} // namespace
