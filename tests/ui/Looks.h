#pragma once

// The pictures of the kit's pieces: each drawn in a light and a dark palette
// and written to /tmp/ui-png/<name>-<theme>.png to be looked at, with the
// checks a person makes at a glance.
#include "support/SettingsPalette.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QWidget>

#include <cmath>

namespace tolvan::test {

struct Theme {
    const char* name;
    bool dark;
};
inline constexpr Theme themes[] = {{"light", false}, {"dark", true}};

// Writes `image` as /tmp/ui-png/<name>-<theme>.png.
inline void save(const QImage& image, const QString& name, const Theme& theme)
{
    QDir().mkpath(QStringLiteral("/tmp/ui-png"));
    image.save(QStringLiteral("/tmp/ui-png/%1-%2.png").arg(name, QString::fromLatin1(theme.name)));
}

// The theme's palette for the whole application while it lives, as a
// desktop's theme sets it: pieces styled through style sheets resolve their
// colours from it when they are polished.
class ThemePalette {
public:
    explicit ThemePalette(const Theme& theme) : m_saved(QApplication::palette())
    {
        QApplication::setPalette(settingsPalette(theme.dark));
    }
    ~ThemePalette() { QApplication::setPalette(m_saved); }
    ThemePalette(const ThemePalette&) = delete;
    ThemePalette& operator=(const ThemePalette&) = delete;

private:
    QPalette m_saved;
};

// `widget` in the theme's palette at its present size (its size hint when it
// has none), drawn over the palette's window colour, saved as <name>-<theme>.
inline QImage looks(QWidget& widget, const QString& name, const Theme& theme)
{
    const QPalette palette = settingsPalette(theme.dark);
    widget.setPalette(palette);
    widget.ensurePolished();
    if (widget.size().isEmpty() || !widget.testAttribute(Qt::WA_Resized))
        widget.resize(widget.sizeHint());
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(palette.color(QPalette::Window));
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    save(image, name, theme);
    return image;
}

// How many colours the picture holds; a handful or fewer reads as blank.
inline int colours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// The bounds of the pixels much closer to `ink` than to `ground`: where text
// or a symbol drawn in `ink` lies, its faint edges, tints and paler texts
// left out.
inline QRect inkBounds(const QImage& image, const QColor& ink, const QColor& ground, const QRect& within = {})
{
    const auto distance = [](QRgb a, const QColor& b) {
        return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
    };
    const QRect area = within.isNull() ? image.rect() : within;
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (4 * distance(pixel, ink) < distance(ground.rgb(), ink))
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

} // namespace tolvan::test
