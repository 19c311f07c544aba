// Between shots the reader keeps one engine, not a pool of them: each holds
// its model's memory, and the next reading starts the others again and reads
// the same.
#include "platform/TesseractTextReader.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>

#include <thread>

namespace tolvan {
namespace {

QImage terminalPage()
{
    QImage image(1000, 640, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(QColor(20, 20, 20));
    for (int i = 0; i < 28; ++i)
        p.drawText(QPointF(12, 20 + 21 * i), QStringLiteral("line %1 of the log: export VALUE_%1=something").arg(i));
    return image;
}

QStringList texts(const std::expected<QList<TextReader::Line>, TextReader::Failure>& read)
{
    QStringList out;
    if (read)
        for (const TextReader::Line& line : *read)
            out.append(line.text);
    return out;
}

TEST(TesseractEngineKeepTest, OneEngineStaysOnceNoReadRunsAndLaterReadsReadTheSame)
{
    const QImage page = terminalPage();
    TesseractTextReader reader(3);
    // Every part read by an engine, as a screen never seen before is.
    reader.setKeepsLines(false);
    const auto first = reader.read(page, QStringLiteral("eng"));
    ASSERT_TRUE(first.has_value());
    ASSERT_GE(first->size(), 20);
    EXPECT_EQ(reader.engineCount(), 1);

    // Reads at once share the pool and leave one engine when both are done.
    std::expected<QList<TextReader::Line>, TextReader::Failure> other;
    std::thread beside([&] { other = reader.read(page, QStringLiteral("eng")); });
    const auto again = reader.read(page, QStringLiteral("eng"));
    beside.join();
    EXPECT_EQ(texts(again), texts(first));
    EXPECT_EQ(texts(other), texts(first));
    EXPECT_EQ(reader.engineCount(), 1);
}

} // namespace
} // namespace tolvan
