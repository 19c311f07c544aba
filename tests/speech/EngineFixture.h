#pragma once

#include "support/WaitUntil.h"
#include "speech/ModelServer.h"
#include "speech/SpeechModel.h"
#include "speech/TinyModel.h"
#include "speech/WhisperEngine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFuture>

#include <gtest/gtest.h>

namespace tolvan::test {

// The result of a future, waited for with the event loop running (the
// engine's continuations run on the main thread).
template <typename T>
T await(QFuture<T> future, int ms = 120000)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, ms));
    return future.result();
}

// A model description of `bytes` served by `server` at /<variant>.bin, in a
// folder of its own per variant.
inline SpeechModel modelOf(const QByteArray& bytes, const ModelServer& server, const QString& variant)
{
    SpeechModel model;
    model.owner = QStringLiteral("tests");
    model.repository = QStringLiteral("tiny");
    model.variant = variant;
    model.file = QStringLiteral("ggml-tiny.bin");
    model.url = server.url(QLatin1Char('/') + variant + QStringLiteral(".bin"));
    model.sha1 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
    if (!bytes.isEmpty())
        model.size = bytes.size();
    return model;
}

// The names in the model's folder.
inline QStringList folderEntries(const SpeechModel& model)
{
    return QDir(model.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Serves `bytes` and downloads them through the engine: the model is then
// on disk, verified, as a user's would be.
inline void install(WhisperEngine& engine, ModelServer& server, const QByteArray& bytes)
{
    server.route(engine.model().url.path().toLatin1(), {200, bytes});
    const auto downloaded = await(engine.download());
    ASSERT_TRUE(downloaded) << downloaded.error().caseName().toStdString() << " "
                            << downloaded.error().detail.toStdString();
}

} // namespace tolvan::test
