// Another application with a real accessibility tree, for the element
// probe's tests: a window whose "Save" button sits inside nested panels,
// beside a text field. Started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on
// the desktop's accessibility bus, Qt exposes its widgets over AT-SPI.
//
// Once the window is shown it prints one line on stdout:
//   ready X Y W H    the button's frame in the application's global points
// and runs until its stdin closes.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Accessible app"));
    auto* outer = new QVBoxLayout(&window);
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
    window.show();

    QTimer::singleShot(300, &window, [button] {
        const QRect r(button->mapToGlobal(QPoint(0, 0)), button->size());
        std::printf("ready %d %d %d %d\n", r.x(), r.y(), r.width(), r.height());
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return app.exec();
}
