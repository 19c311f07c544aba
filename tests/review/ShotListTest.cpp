// The shot list over real image files in a temporary folder: which rows it
// shows and how it numbers them, how notes read, what a missing, tall or
// unsafely named image gives, and which file a click opens.
#include "review/ShotList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>

namespace tolvan {
namespace {

SessionEntry entry(qint64 index, const QString& file, std::optional<QString> note = std::nullopt,
                   std::optional<QString> kind = std::nullopt)
{
    return SessionEntry{.index = index, .file = file, .note = std::move(note), .kind = std::move(kind)};
}

class ShotListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("shots"));
        m_shots = m_dir.filePath("shots");
        image(m_shots + "/01.webp", {320, 200});
        image(m_shots + "/02.png", {640, 360});
        image(m_shots + "/03.jpg", {300, 2000});
        // Beside the folder, where "../x.png" would reach.
        image(m_dir.filePath("x.png"), {200, 100});
    }
    static void image(const QString& path, QSize size)
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor(70, 130, 200));
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
    }
    static QList<int> numbers(const ShotList& list)
    {
        QList<int> found;
        for (QWidget* badge : list.findChildren<QWidget*>("shotNumber"))
            found.append(badge->accessibleName().toInt());
        return found;
    }
    static QStringList notes(const ShotList& list)
    {
        QStringList found;
        for (QLabel* label : list.findChildren<QLabel*>("shotNote"))
            found.append(label->text() + (label->property("secondary").toBool() ? " [secondary]" : ""));
        return found;
    }

    QTemporaryDir m_dir;
    QString m_shots;
};

TEST_F(ShotListTest, OverviewsAreLeftOutAndRowsAreNumberedByPlace)
{
    struct Case {
        const char* name;
        QList<SessionEntry> entries;
        QList<int> numbers;
    };
    const QList<Case> cases{
        {"empty", {}, {}},
        {"overview first", {entry(7, "01.webp", {}, "overview"), entry(8, "02.png"), entry(9, "03.jpg")}, {1, 2}},
        {"only overviews", {entry(1, "01.webp", {}, "overview"), entry(2, "02.png", {}, "overview")}, {}},
        {"other kinds count", {entry(4, "01.webp", {}, "page"), entry(2, "02.png")}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShotList list(c.entries, m_shots);
        EXPECT_EQ(numbers(list), c.numbers);
        EXPECT_EQ(list.findChildren<QWidget*>("shotRow").size(), c.numbers.size());
        // An empty list shows nothing at all: no heading, no line.
        if (c.numbers.isEmpty()) {
            EXPECT_TRUE(list.findChildren<QLabel*>().isEmpty());
        }
    }
}

TEST_F(ShotListTest, NotesAreTrimmedAndABlankOneReadsNoNote)
{
    ShotList list({entry(1, "01.webp", "  \n\t "), entry(2, "02.png", "  the button is cut off\n"),
                   entry(3, "03.jpg")},
                  m_shots);
    EXPECT_EQ(notes(list), (QStringList{"No note [secondary]", "the button is cut off", "No note [secondary]"}));
}

TEST_F(ShotListTest, PreviewsFitTheBoxAtTheTopLeftAndOnlyReadableSafeFilesGetOne)
{
    const qint64 before = ShotList::previewsDecoded();
    ShotList list({entry(1, "01.webp", "wide"), entry(2, "gone.png", "deleted"), entry(3, "03.jpg", "tall"),
                   entry(4, "../x.png", "climbs"), entry(5, "a b.png", "space")},
                  m_shots);
    list.resize(1000, 2000);
    list.show();
    const auto rows = list.findChildren<QWidget*>("shotRow");
    ASSERT_EQ(rows.size(), 5);
    QList<QSize> previews;
    for (QWidget* row : rows) {
        const auto preview = row->findChildren<QWidget*>("shotPreview");
        previews.append(preview.isEmpty() ? QSize() : preview.first()->size());
    }
    EXPECT_EQ(previews, (QList<QSize>{{600, 375}, {}, {63, 420}, {}, {}}));
    // Decoded at the size shown, not at the file's.
    EXPECT_EQ(ShotList::previewsDecoded() - before, 2);
    EXPECT_EQ(notes(list).size(), 5);

    // The tall one keeps to the left edge of its box, beside the number.
    QWidget* tall = rows[2]->findChildren<QWidget*>("shotPreview").first();
    QWidget* number = rows[2]->findChildren<QWidget*>("shotNumber").first();
    EXPECT_EQ(tall->mapTo(rows[2], QPoint(0, 0)), QPoint(14 + ShotList::badge + 16, 14));
    EXPECT_EQ(number->mapTo(rows[2], QPoint(0, 0)), QPoint(14, 14));
    EXPECT_EQ(tall->toolTip(), "Open full size");
    EXPECT_EQ(tall->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(ShotListTest, AClickOpensThatRowsOwnFile)
{
    ShotList list({entry(1, "01.webp"), entry(2, "02.png"), entry(3, "03.jpg")}, m_shots);
    QList<QUrl> opened;
    list.setOpener([&](const QUrl& file) { opened.append(file); });
    list.show();
    QWidget* third = list.findChildren<QWidget*>("shotRow")[2]->findChildren<QWidget*>("shotPreview").first();
    const QPointF at(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, third->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, third->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(third, &press);
    QApplication::sendEvent(third, &release);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(m_shots + "/03.jpg")});
}

} // namespace
} // namespace tolvan
