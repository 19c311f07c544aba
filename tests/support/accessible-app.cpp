// Another application with a real accessibility tree, for the tests that
// read other applications through it. Started with
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on the desktop's accessibility bus, Qt
// exposes its widgets over AT-SPI.
//
// Without arguments: a window whose "Save" button sits inside nested
// panels, beside a text field. With --scroll: a window filled by a scroll
// area over a tall column of coloured bands (40 bands of 100 pixels, each
// a hue of its own, "Band <n>" written on it).
//
// Once the window is shown it prints one line on stdout:
//   ready X Y W H    the button's frame, or with --scroll the scroll area's
//                    viewport, in the application's global points
// It runs until its stdin closes. With --scroll it takes lines on stdin:
//   scroll Y         scrolls the area to Y (clamped to its range) and answers
//                    "scrolled Y MAX" with the position and the largest one
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int bands = 40;
constexpr int bandHeight = 100;

class Bands final : public QWidget {
public:
    explicit Bands(QWidget* parent) : QWidget(parent) { setFixedSize(440, bands * bandHeight); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (int i = 0; i < bands; ++i) {
            const QRect band(0, i * bandHeight, width(), bandHeight);
            p.fillRect(band, QColor::fromHsv(i * 360 / bands, 160, 230));
            p.drawText(band.adjusted(12, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("Band %1").arg(i + 1));
        }
    }
};

void print(const char* line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool scrolling = app.arguments().contains(QStringLiteral("--scroll"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Accessible app"));
    auto* outer = new QVBoxLayout(&window);
    QWidget* shown = nullptr; // whose frame "ready" gives
    QScrollArea* area = nullptr;
    if (scrolling) {
        outer->setContentsMargins(0, 0, 0, 0);
        area = new QScrollArea(&window);
        area->setAccessibleName(QStringLiteral("Bands"));
        area->setWidget(new Bands(area));
        outer->addWidget(area);
        window.setGeometry(300, 150, 480, 600);
        shown = area->viewport();
    } else {
        auto* field = new QLineEdit(&window);
        field->setAccessibleName(QStringLiteral("Search"));
        outer->addWidget(field);
        // Six panels deep: the button is the eighth element below the window.
        QWidget* holder = &window;
        QVBoxLayout* layout = outer;
        for (int i = 0; i < 6; ++i) {
            auto* panel = new QWidget(holder);
            layout->addWidget(panel);
            layout = new QVBoxLayout(panel);
            layout->setContentsMargins(4, 4, 4, 4);
            holder = panel;
        }
        auto* button = new QPushButton(QStringLiteral("Save"), holder);
        button->setObjectName(QStringLiteral("saveButton"));
        button->setMinimumSize(160, 48);
        layout->addWidget(button);
        window.setGeometry(300, 200, 420, 320);
        shown = button;
    }
    window.show();

    QTimer::singleShot(300, &window, [shown] {
        const QRect r(shown->mapToGlobal(QPoint(0, 0)), shown->size());
        print(qPrintable(QStringLiteral("ready %1 %2 %3 %4\n").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    });
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&pending, area] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QList<QByteArray> words = pending.left(end).trimmed().split(' ');
            pending.remove(0, end + 1);
            if (area && words.size() == 2 && words[0] == "scroll") {
                QScrollBar* bar = area->verticalScrollBar();
                bar->setValue(words[1].toInt());
                print(qPrintable(QStringLiteral("scrolled %1 %2\n").arg(bar->value()).arg(bar->maximum())));
            }
        }
    });
    return app.exec();
}
