#pragma once

// What the package fuzz targets check on any input, shared by the libFuzzer
// targets and the seed replay of the unit tests.
//
// The reader: a map comes back only within the limits and with safe names.
// The opener after decryption: a refusal leaves nothing in the temporary
// folder; an opened package has its folder inside it, holding only regular
// files with names the program knows, its JSON records within their cap.
// Inputs that would make the opener hold more than the fuzzer's memory limit
// (JSON read as nodes, members inflated) show as out-of-memory findings.

#include "exchange/FeedbackPackage.h"
#include "exchange/ZipReader.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tolvan::fuzz {

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "package fuzz: %s\n", what);
    std::abort();
}

inline void checkRead(QByteArrayView archive, qint64 maxFiles, qint64 maxTotal,
                      const ZipReader::MemberLimits& memberLimits = {})
{
    const auto files = ZipReader::read(archive, maxFiles, maxTotal, memberLimits);
    if (!files)
        return;
    if (files->size() > maxFiles)
        fail("more members than allowed");
    qint64 total = 0;
    for (auto it = files->cbegin(); it != files->cend(); ++it) {
        if (!ZipReader::safeName(it.key()))
            fail("an unsafe name came through");
        if (it.value().size() > memberLimits.value(it.key(), maxTotal))
            fail("a member over its own limit came through");
        total += it.value().size();
    }
    if (total > maxTotal)
        fail("more bytes than allowed");
}

inline void zipReaderInput(const uint8_t* data, size_t size)
{
    const QByteArrayView archive(reinterpret_cast<const char*>(data), qsizetype(size));
    checkRead(archive, 91, 104'857'600);
    checkRead(archive, 3, 4096); // small limits reach the tooBig paths
    checkRead(archive, 91, 104'857'600, {{"manifest.json", 64}, {"a.txt", 3}});
}

inline void packageOpenInput(const uint8_t* data, size_t size)
{
    // Every input gets a temporary folder of its own, so a leftover shows.
    static QTemporaryDir root;
    const QString tmp = root.path() + "/t";
    QDir(tmp).removeRecursively();
    QDir().mkpath(tmp);
    qputenv("TMPDIR", tmp.toUtf8());

    const auto opened = FeedbackPackage::unpack(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QStringList left = QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (!opened) {
        if (!left.isEmpty())
            fail("a refused package left something in the temporary folder");
        return;
    }
    const QFileInfo folder(opened->folder);
    if (left.size() != 1 || folder.fileName() != u"files" || QFileInfo(folder.absolutePath()).absolutePath() != tmp)
        fail("the opened folder is not where it belongs");
    for (const QFileInfo& file : QDir(opened->folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (!file.isFile() || file.isSymLink() || !ZipReader::safeName(file.fileName()))
            fail("the opened folder holds something that is not a plain member");
        const QString name = file.fileName();
        const std::optional<FeedbackPackage::JsonCap> cap = FeedbackPackage::jsonCap(name);
        if (cap && file.size() > cap->bytes)
            fail("a JSON record over its cap was opened");
    }
    QDir(tmp).removeRecursively();
}

} // namespace tolvan::fuzz
