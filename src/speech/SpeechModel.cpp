#include "speech/SpeechModel.h"

#include "platform/XdgPaths.h"

#include <QRegularExpression>

namespace tolvan {

SpeechModel SpeechModel::standard()
{
    SpeechModel model;
    model.owner = QStringLiteral("ggerganov");
    model.repository = QStringLiteral("whisper.cpp");
    model.variant = QStringLiteral("large-v3-turbo-q5_0");
    model.file = QStringLiteral("ggml-large-v3-turbo-q5_0.bin");
    model.url = QUrl(QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo-q5_0.bin"));
    model.sha1 = QByteArrayLiteral("e050f7970618a659205450ad97eb95a18d69c9ee");
    model.approximateSize = 547LL * 1024 * 1024;
    return model;
}

QString SpeechModel::downloadBase()
{
    return XdgPaths::supportDir() + QStringLiteral("/Models");
}

QStringList SpeechModel::diskFolders()
{
    return {downloadBase()};
}

QString SpeechModel::folder() const
{
    return downloadBase() + QStringLiteral("/models/") + owner + QLatin1Char('/') + repository + QLatin1Char('/')
        + variant;
}

bool SpeechModel::isSound() const
{
    const auto plainName = [](const QString& name) {
        return !name.isEmpty() && name != u"." && name != u".." && !name.contains(QLatin1Char('/'))
            && !name.contains(QChar(0)) && !name.startsWith(QLatin1Char('.'));
    };
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{40}$"));
    return plainName(owner) && plainName(repository) && plainName(variant) && plainName(file)
        && hex.match(QString::fromLatin1(sha1)).hasMatch() && (!size || *size > 0)
        && (url.scheme() == u"https" || url.scheme() == u"http");
}

} // namespace tolvan
