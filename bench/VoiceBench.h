#pragma once

// What the voice benchmarks share: the engine's sample recording, the tiny
// model the tests write, installed as a download would leave it, and a wait
// for futures that keeps the main thread's event loop running.
#include "../tests/speech/TinyModel.h"
#include "../tests/speech/VoiceSamples.h"
#include "speech/SpeechModel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <optional>

namespace tolvan::bench {

// jfk.wav (11 s at 16 kHz) repeated to `seconds`.
inline std::vector<float> jfkSpeech(double seconds)
{
    const auto sound = test::jfk();
    if (!sound || sound->samples.empty())
        return {};
    std::vector<float> out;
    const auto want = std::size_t(seconds * 16000);
    while (out.size() < want)
        out.insert(out.end(), sound->samples.begin(),
                   sound->samples.begin() + std::ptrdiff_t(std::min(sound->samples.size(), want - out.size())));
    return out;
}

// The tiny model written into its folder with the record of a verified
// download, as the engine expects to find it.
inline SpeechModel installTinyModel()
{
    const QByteArray bytes = test::TinyModel().bytes();
    SpeechModel model;
    model.owner = QStringLiteral("bench");
    model.repository = QStringLiteral("tiny");
    model.variant = QStringLiteral("tiny");
    model.file = QStringLiteral("ggml-tiny.bin");
    model.url = QUrl(QStringLiteral("http://127.0.0.1:9/unused"));
    model.sha1 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
    model.size = bytes.size();
    QDir().mkpath(model.folder());
    QFile file(model.filePath());
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    QFile verified(model.verifiedPath());
    verified.open(QIODevice::WriteOnly);
    verified.write(model.sha1 + ' ' + QByteArray::number(bytes.size()) + '\n');
    return model;
}

template <typename T>
T wait(QFuture<T> future)
{
    // The event loop sleeps until the future's end is posted to it: a loop
    // that polled would take a core from the engine's threads, and the
    // wrapper would be measured against its own waiting.
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    return future.result();
}

// Runs one of whisper.cpp's own programs and reads a "<what> = N ms" figure
// from its timings.
inline std::optional<double> engineProgramMs(const QString& program, const QStringList& arguments, const QString& what)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(300000))
        return std::nullopt;
    const QString output = QString::fromUtf8(process.readAll());
    const QRegularExpression figure(what + QStringLiteral("\\s*=\\s*([0-9.]+) ms"));
    const auto match = figure.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

} // namespace tolvan::bench
