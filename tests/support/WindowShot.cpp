#include "support/WindowShot.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QListView>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QWidget>

namespace tolvan::test {

QString WindowShot::outputFolder()
{
    return QDir::temp().filePath(QStringLiteral("tolvan-window-shots"));
}

WindowShot WindowShot::take(QWidget& window, const QString& name, const QString& folder)
{
    WindowShot shot;
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return shot;
    // The server's own pixels of the window, not a repaint into a buffer.
    shot.image = screen->grabWindow(window.winId()).toImage();
    const QString dir = folder.isEmpty() ? outputFolder() : folder;
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    if (!shot.image.isNull() && shot.image.save(path))
        shot.path = path;
    return shot;
}

WindowShot WindowShot::painted(QWidget& window, const QString& name, const QString& folder, int ms)
{
    WindowShot shot;
    waitUntil(
        [&] {
            QCoreApplication::processEvents();
            shot = take(window, name, folder);
            return !shot.blank();
        },
        ms);
    return shot;
}

bool WindowShot::blank() const
{
    if (image.isNull())
        return true;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
            if (colours.size() > 8)
                return false;
        }
    return true;
}

void expectTextsFit(QWidget& window)
{
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        if (label->wordWrap())
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        else
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        // A self-drawn button that wraps its text says so by its height.
        if (!button->isVisibleTo(&window) || button->text().isEmpty() || button->hasHeightForWidth())
            continue;
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
            << button->text().toStdString();
        // A push button draws its text inside the padding its style gives it.
        if (auto* push = qobject_cast<QPushButton*>(button); push && !push->isFlat()) {
            EXPECT_GE(push->width(), push->sizeHint().width()) << push->text().toStdString();
        }
    }
    // A list's rows as its delegate sizes them: no wider than the list.
    for (QListView* list : window.findChildren<QListView*>()) {
        if (!list->isVisibleTo(&window) || !list->model())
            continue;
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = list->model()->index(row, list->modelColumn(), list->rootIndex());
            if (list->isRowHidden(row))
                continue;
            EXPECT_GE(list->viewport()->width(), list->sizeHintForIndex(index).width())
                << index.data().toString().toStdString();
        }
    }
}

void expectControls(QWidget& window, const QStringList& objectNames)
{
    const QRect inside = window.rect();
    for (const QString& name : objectNames) {
        const QList<QWidget*> found = window.findChildren<QWidget*>(name);
        const auto shown = std::find_if(found.begin(), found.end(),
                                        [&window](QWidget* w) { return w->isVisibleTo(&window); });
        ASSERT_NE(shown, found.end()) << name.toStdString();
        const QRect where((*shown)->mapTo(&window, QPoint(0, 0)), (*shown)->size());
        EXPECT_TRUE(inside.contains(where)) << name.toStdString();
    }
}

} // namespace tolvan::test
