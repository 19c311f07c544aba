#pragma once

#include <QString>

#include <concepts>
#include <system_error>

// The one logging call of the program and its two text helpers.
//
// Every line goes to the journal under its category and to the log file
// <stateHome>/Tolvan/tolvan.log as
//   2025-03-14 09:26:53.589 [INFO] settings: mode → review
// in local time. write() only stamps the time and queues the line; one
// writer thread formats, writes and rotates, so callers never wait on I/O.
// Lines still queued when the program exits normally are written first.
namespace tolvan::Log {

enum class Level { debug, info, error };

enum class Category { app, permissions, trigger, capture, pipeline, output, settings, voice, privacy };

QString tag(Level level);        // "DEBUG", "INFO", "ERROR"
QString name(Category category); // the case name: "app" … "privacy"

void write(Level level, Category category, const QString& message);

// Blocks until every line written before the call is in the file.
void flush();

// Writes out the queue, then stops writing the log file for the rest of the
// process (the journal still gets every line). Removing the program's data
// calls it first, so a late line cannot re-create the log folder.
void stopFileLogging();

// The text of a system error for a log line: "system 13". Errors of the
// system and generic categories are both errno values; an error of another
// category is written with that category's name: "future 4".
QString errorText(const std::error_code& error);

// An error that names itself the way a system error does, by a domain and
// a number, is written the same way: "SpeechCapture 1".
template <typename Error>
    requires requires(const Error& error) {
        { error.domain() } -> std::convertible_to<QString>;
        { error.code() } -> std::convertible_to<int>;
    }
QString errorText(const Error& error)
{
    return error.domain() + QLatin1Char(' ') + QString::number(error.code());
}

// The text of one of the program's own errors: its case name, which the error
// type gives as a caseName() member or a free caseName(error) function.
template <typename Error>
    requires requires(const Error& error) {
        { error.caseName() } -> std::convertible_to<QString>;
    }
QString errorText(const Error& error)
{
    return error.caseName();
}

template <typename Error>
    requires(
        requires(const Error& error) {
            { caseName(error) } -> std::convertible_to<QString>;
        } && !requires(const Error& error) { error.caseName(); })
QString errorText(const Error& error)
{
    return caseName(error);
}

// A path with the home folder written "~", cut only at a folder boundary.
QString shortPath(const QString& path);

} // namespace tolvan::Log
