// The reader keeps what it read by the pixels it read it from: a screen read
// again reads only the parts that changed, and every line it answers is the
// line a reader that never saw the screen before answers.
#include "platform/TesseractLineCache.h"
#include "platform/TesseractTextReader.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>

namespace tolvan {
namespace {

// An editor-like screen: dark, monospaced lines, one of them a key.
QImage editorScreen(const QStringList& lines, int top = 20)
{
    QImage image(900, 420, QImage::Format_RGB32);
    image.fill(QColor(30, 30, 30));
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(QColor(212, 212, 212));
    for (qsizetype i = 0; i < lines.size(); ++i)
        p.drawText(QPointF(16, top + 16 + 19 * double(i)), lines[i]);
    return image;
}

const QStringList code{
    QStringLiteral("import { useState, useEffect } from 'react';"),
    QStringLiteral("const result = await fetchUserProfile(userId);"),
    QStringLiteral("GITHUB_TOKEN=ghp_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ12"),
    QStringLiteral("if (response.status !== 200) throw new Error();"),
    QStringLiteral("SELECT id, email FROM users WHERE active;"),
    QStringLiteral("def compute_checksum(path: str) -> str:"),
};

void expectSameLines(const QList<TextReader::Line>& got, const QList<TextReader::Line>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(want[i].text.toStdString());
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_FLOAT_EQ(got[i].confidence, want[i].confidence);
        ASSERT_EQ(got[i].words.size(), want[i].words.size());
        const auto near = [](const QRectF& a, const QRectF& b) {
            return std::abs(a.left() - b.left()) < 1e-6 && std::abs(a.top() - b.top()) < 1e-6
                && std::abs(a.width() - b.width()) < 1e-6 && std::abs(a.height() - b.height()) < 1e-6;
        };
        EXPECT_TRUE(near(got[i].rect, want[i].rect));
        for (qsizetype w = 0; w < got[i].words.size(); ++w) {
            EXPECT_EQ(got[i].words[w].start, want[i].words[w].start);
            EXPECT_EQ(got[i].words[w].length, want[i].words[w].length);
            EXPECT_TRUE(near(got[i].words[w].rect, want[i].words[w].rect));
        }
    }
}

TEST(TesseractLineCacheTest, AScreenReadAgainReadsOnlyWhatChanged)
{
    TesseractTextReader reader(2);
    const QImage first = editorScreen(code);
    const auto once = reader.read(first, QStringLiteral("eng"));
    ASSERT_TRUE(once) << "the recognizer is unavailable";
    ASSERT_EQ(once->size(), code.size());
    const qint64 whole = reader.engineReads();
    ASSERT_GE(whole, code.size());

    struct Case {
        const char* what;
        QImage image;
        qint64 reads; // -1: some, but fewer than the whole screen's
    };
    QStringList edited = code;
    edited[2] = QStringLiteral("GITHUB_TOKEN=ghp_Z9y8X7w6V5u4T3s2R1q0PoNmLkJiHgFeDcBa98");
    const Case cases[]{
        {"the same screen", first, 0},
        // A key typed over: its line is read, the others are not.
        {"one line changed", editorScreen(edited), -1},
        // Scrolled: the same lines lower on the screen, none read again.
        {"scrolled by three rows", editorScreen(edited, 77), 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const qint64 before = reader.engineReads();
        const auto again = reader.read(k.image, QStringLiteral("eng"));
        ASSERT_TRUE(again);
        const qint64 reads = reader.engineReads() - before;
        if (k.reads >= 0) {
            EXPECT_EQ(reads, k.reads);
        } else {
            EXPECT_GE(reads, 1);
            EXPECT_LT(reads, whole);
        }
        // Exactly what a reader that never saw a screen reads.
        TesseractTextReader fresh(2);
        const auto want = fresh.read(k.image, QStringLiteral("eng"));
        ASSERT_TRUE(want);
        expectSameLines(*again, *want);
    }
    // Idle: the kept lines go with the engines.
    reader.releaseIdle();
    const qint64 before = reader.engineReads();
    ASSERT_TRUE(reader.read(first, QStringLiteral("eng")));
    EXPECT_GE(reader.engineReads() - before, whole);
}

// The key holds everything a part's reading depends on, and nothing else.
TEST(TesseractLineCacheTest, KeysTellApartWhatReadsDifferently)
{
    // A stroke of ink inside the part at (15, 5), and the same part again
    // at (15, 25).
    QImage page(60, 50, QImage::Format_Grayscale8);
    page.fill(200);
    for (int x = 20; x < 30; ++x) {
        page.scanLine(10)[x] = 20;
        page.scanLine(30)[x] = 20;
    }
    const QRect part(15, 5, 20, 10);
    const auto key = [](const QImage& g, QRect r, bool block = false, int line = 14) {
        return TesseractLineCache::keyOf(g, r, block, line);
    };
    const auto changed = [&](QPoint at) {
        QImage g = page.copy();
        g.scanLine(at.y())[at.x()] = 90;
        return g;
    };
    const TesseractLineCache::Key base = key(page, part);
    struct Case {
        const char* what;
        TesseractLineCache::Key other;
        bool same;
    };
    const Case cases[]{
        {"the same pixels lower down", key(page, part.translated(0, 20)), true},
        {"a change two pixels outside", key(changed({15, 2}), part), true},
        {"a change inside", key(changed({16, 6}), part), false},
        {"a change in the pixel row above", key(changed({16, 4}), part), false},
        {"a change in the pixel column left of it", key(changed({14, 8}), part), false},
        {"laid out as a block", key(page, part, true), false},
        {"another typical line height", key(page, part, false, 15), false},
        // At the page's edge there is no row above it: ink is decided
        // against the part's own first row.
        {"the same pixels at the page's top edge", key(page, QRect(15, 0, 20, 10)), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.other == base, k.same);
    }
}

// Lines are kept for the last few readings; older ones go.
TEST(TesseractLineCacheTest, KeepsTheLastReadingsLines)
{
    TesseractLineCache cache;
    TextReader::Line line;
    line.text = QStringLiteral("token");
    line.rect = QRectF(12, 7, 40, 14);
    line.words.append({0, 5, QRectF(12, 7, 40, 14)});
    const TesseractLineCache::Key key = QByteArray("a part");

    const quint64 first = cache.begin();
    cache.store(key, QPoint(10, 5), {line}, first);
    cache.end();
    // Met again elsewhere: moved with the part.
    const quint64 second = cache.begin();
    const auto found = cache.find(key, QPoint(110, 105), second);
    cache.end();
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1);
    EXPECT_EQ(found->first().rect, QRectF(112, 107, 40, 14));
    EXPECT_EQ(found->first().words.first().rect, QRectF(112, 107, 40, 14));
    // Not met for as many readings as are kept: gone.
    for (int i = 0; i < TesseractLineCache::keptReadings; ++i) {
        EXPECT_EQ(cache.size(), 1);
        cache.begin();
        cache.end();
    }
    EXPECT_EQ(cache.size(), 0);
    EXPECT_FALSE(cache.find(key, QPoint(), cache.begin()));
}

} // namespace
} // namespace tolvan
