#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvan::test {

// Another application with its widgets on the desktop's accessibility bus
// (tolvan-accessible-app, see accessible-app.cpp), for the tests that read
// other applications through it. Started at construction; it quits when
// this goes.
class AccessibleApp {
public:
    // The built application beside the tests.
    static QString program();

    // `arguments` go to the application (--scroll for the scroll area).
    explicit AccessibleApp(const QStringList& arguments = {});
    ~AccessibleApp();
    AccessibleApp(const AccessibleApp&) = delete;
    AccessibleApp& operator=(const AccessibleApp&) = delete;

    // Closes its input, on which it ends; kills it when it does not.
    void quit();

    // With --scroll: scrolls the area to `y`; where the area went, none
    // when the application did not answer.
    std::optional<int> scroll(int y);

    QProcess process;
    // What the application shows for the test, in global points: its Save
    // button, or with --scroll the scroll area's viewport. None when it
    // never said it was ready.
    std::optional<QRect> shown;

private:
    QStringList line();
};

} // namespace tolvan::test
