#pragma once

#include <QString>

#include <system_error>

// The one logging call of the program and its two text helpers.
//
// Every line goes to the journal under its category and to the log file
// <stateHome>/Tolvan/tolvan.log as
//   2025-03-14 09:26:53.589 [INFO] settings: mode → review
// in local time. write() only stamps the time and queues the line; one
// writer thread formats, writes and rotates, so callers never wait on I/O.
namespace tolvan::Log {

enum class Level { debug, info, error };

enum class Category { app, permissions, trigger, capture, pipeline, output, settings, voice, privacy };

QString tag(Level level);        // "DEBUG", "INFO", "ERROR"
QString name(Category category); // the case name: "app" … "privacy"

void write(Level level, Category category, const QString& message);

// Blocks until every line written before the call is in the file.
void flush();

// The text of a system error for a log line: "system 13".
QString errorText(const std::error_code& error);

// A path with the home folder written "~", cut only at a folder boundary.
QString shortPath(const QString& path);

} // namespace tolvan::Log
