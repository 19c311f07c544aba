#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tolvan {

// Which speech model the engine uses and where it lives on disk.
//
// The model comes from the public repository whisper.cpp's own download
// script uses. On disk: <base>/models/<owner>/<repository>/<variant>/<file>
// under the download base $XDG_DATA_HOME/Tolvan/Models. The model file at
// its final name is the presence mark: a download only renames it there once
// its SHA-1 matched, after writing <file>.verified beside it (the hash and
// the size that were checked), which a load insists on.
struct SpeechModel {
    QString owner;      // the repository's owner: "ggerganov"
    QString repository; // "whisper.cpp"
    QString variant;    // "large-v3-turbo-q5_0"
    QString file;       // "ggml-large-v3-turbo-q5_0.bin": a plain name, no folders
    QUrl url;           // where the file is downloaded from
    QByteArray sha1;    // the file's SHA-1, lower-case hex
    // The file's exact size when known; the download then insists on it.
    // The repository lists only a rounded size (547 MiB) for the standard
    // model, so it is left open there and the hash decides.
    std::optional<qint64> size;
    qint64 approximateSize = 0; // for progress without a length from the server

    bool operator==(const SpeechModel&) const = default;

    // Whisper large-v3 turbo, quantized to 5 bits.
    static SpeechModel standard();

    // $XDG_DATA_HOME/Tolvan/Models
    static QString downloadBase();
    // Everything the model puts on disk; deleting the model removes these.
    static QStringList diskFolders();

    // <base>/models/<owner>/<repository>/<variant>
    QString folder() const;
    QString filePath() const { return folder() + QLatin1Char('/') + file; }
    QString partPath() const { return filePath() + QStringLiteral(".part"); }
    QString verifiedPath() const { return filePath() + QStringLiteral(".verified"); }

    // Whether the names are usable as single folder levels and the hash is a
    // SHA-1, so nothing of a download can land outside folder().
    bool isSound() const;
};

} // namespace tolvan
