#pragma once

#include <QAnimationDriver>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace tolvan::test {

// Drives every Qt animation by hand: time stands still until step().
class StepDriver : public QAnimationDriver {
public:
    StepDriver() { install(); }
    ~StepDriver() override { uninstall(); }
    // Time since the driver last started, as Qt's own driver counts it.
    qint64 elapsed() const override { return m_now - m_started; }
    // Moves time on by `ms` in frames of `frame` ms, handling posted events
    // (completions, timers of zero) after each.
    void step(int ms, int frame = 16)
    {
        for (int done = 0; done < ms;) {
            const int d = std::min(frame, ms - done);
            jump(d);
            done += d;
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }
    // Moves time on by `ms` in one frame and handles no event: what is
    // painted in answer waits, as it does behind a busy main thread.
    void jump(int ms)
    {
        m_now += ms;
        advance();
    }

protected:
    void start() override
    {
        m_started = m_now;
        QAnimationDriver::start();
    }

private:
    qint64 m_now = 0;
    qint64 m_started = 0;
};

// The widget rendered onto `background`, as a person would see it over a
// light or a dark desktop.
inline QImage renderOver(QWidget& widget, QColor background)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter p(&image);
    widget.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.end();
    return image;
}

// Saves a picture for a person to look at.
inline void savePicture(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral("/tmp/island-png"));
    image.save(QStringLiteral("/tmp/island-png/") + name + QStringLiteral(".png"));
}

inline bool near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace tolvan::test
