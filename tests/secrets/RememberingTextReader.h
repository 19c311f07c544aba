#pragma once

// A text reader that keeps what another reader read of each picture in a
// folder, by the picture's pixels and the language, and answers from there
// the next time. For the recall benches: the secret rules change far more
// often than the reading, and reading the whole set again takes minutes.
// Reads with a focus are passed through: a focus may end a read early.

#include "platform/TextReader.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <optional>

namespace tolvan::test {

class RememberingTextReader : public TextReader {
public:
    RememberingTextReader(TextReader& reader, QString folder)
        : m_reader(reader)
        , m_folder(std::move(folder))
    {
        QDir().mkpath(m_folder);
    }

    std::expected<QList<Line>, Failure> read(const QImage& image, const QString& language,
                                             ReadFocus* focus = nullptr) override
    {
        if (focus)
            return m_reader.read(image, language, focus);
        const QString path = QDir(m_folder).filePath(key(image, language) + QStringLiteral(".json"));
        if (QFile file(path); file.open(QIODevice::ReadOnly)) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
            if (error.error == QJsonParseError::NoError && doc.isArray())
                if (const auto kept = fromJson(doc.array()))
                    return *kept;
        }
        auto read = m_reader.read(image, language);
        if (read) {
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(QJsonDocument(toJson(*read)).toJson(QJsonDocument::Compact));
                file.commit();
            }
        }
        return read;
    }
    void close() override { m_reader.close(); }

private:
    static QString key(const QImage& image, const QString& language)
    {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(language.toUtf8());
        const QByteArray shape = QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height()) + ':'
                                 + QByteArray::number(int(image.format()));
        hash.addData(shape);
        for (int y = 0; y < image.height(); ++y)
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)),
                                        image.width() * image.depth() / 8));
        return QString::fromLatin1(hash.result().toHex());
    }

    static QJsonArray rect(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }
    static QRectF rect(const QJsonValue& v)
    {
        const QJsonArray a = v.toArray();
        return a.size() == 4 ? QRectF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()) : QRectF();
    }

    static QJsonArray toJson(const QList<Line>& lines)
    {
        QJsonArray out;
        for (const Line& line : lines) {
            QJsonArray words;
            for (const Word& w : line.words)
                words.append(QJsonObject{{"s", w.start}, {"n", w.length}, {"r", rect(w.rect)}});
            out.append(QJsonObject{
                {"t", line.text}, {"r", rect(line.rect)}, {"c", double(line.confidence)}, {"w", words}});
        }
        return out;
    }

    // None when the file is not a list of lines (cut short, or another
    // version's).
    static std::optional<QList<Line>> fromJson(const QJsonArray& kept)
    {
        QList<Line> lines;
        for (const QJsonValue& v : kept) {
            const QJsonObject o = v.toObject();
            if (!o.contains(u"t") || !o.contains(u"w"))
                return std::nullopt;
            Line line{o[u"t"].toString(), rect(o[u"r"]), float(o[u"c"].toDouble()), {}};
            for (const QJsonValue& w : o[u"w"].toArray()) {
                const QJsonObject word = w.toObject();
                line.words.append({qsizetype(word[u"s"].toInteger()), qsizetype(word[u"n"].toInteger()), rect(word[u"r"])});
            }
            lines.append(line);
        }
        return lines;
    }

    TextReader& m_reader;
    QString m_folder;
};

} // namespace tolvan::test
