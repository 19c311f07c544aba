#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <chrono>
#include <expected>

// One plain HTTP GET to a port of this computer (127.0.0.1), blocking the
// calling thread: what talking to a local debugging endpoint needs, without
// an event loop. Any thread.
namespace tolvan::LoopbackHttp {

// Why a GET gave no body, as one number for a log line: the HTTP status
// when the server answered something other than 200, else an errno value —
// the connection's own (ECONNREFUSED for a port nobody listens on),
// ETIMEDOUT when `timeout` passed, EMSGSIZE for an answer over the limit
// (or a length that would take it there), EBADMSG for an answer that is not
// HTTP/1.x, gives a length that is no plain decimal number or two that
// differ, or ends before its length.
using Error = int;

// The body of GET `path` from 127.0.0.1:`port`, all of it within `timeout`;
// the answer, headers included, may not exceed `limit` bytes.
std::expected<QByteArray, Error> get(quint16 port, const QByteArray& path, std::chrono::milliseconds timeout,
                                     qsizetype limit);

} // namespace tolvan::LoopbackHttp
