#include "island/GlassButton.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

namespace tolvan {

namespace {

// Our rules sit between these markers so a second call replaces them and
// leaves the rest of the view's sheet alone.
constexpr auto kBegin = "/* tolvan-glass-button */";
constexpr auto kEnd = "/* tolvan-glass-button-end */";

// palette(...) follows the application's palette, where the desktop's light
// or dark theme arrives. ".QPushButton"
// matches plain push buttons only, never self-painted subclasses.
QString rules(const QString& selector, bool prominent)
{
    if (prominent)
        return QStringLiteral(
                   "%1 { background: palette(highlight); color: palette(highlighted-text);"
                   " border: 1px solid palette(highlight); border-radius: 6px; padding: 2px 10px; }"
                   "%1:hover { border-color: palette(dark); }"
                   "%1:pressed { background: palette(dark); }"
                   "%1:disabled { background: palette(mid); color: palette(window); border-color: palette(mid); }")
            .arg(selector);
    return QStringLiteral("%1 { background: palette(button); color: palette(button-text);"
                          " border: 1px solid palette(mid); border-radius: 6px; padding: 2px 10px; }"
                          "%1:hover { background: palette(light); }"
                          "%1:pressed { background: palette(midlight); }"
                          "%1:disabled { color: palette(mid); }")
        .arg(selector);
}

QString withoutOurRules(QString sheet)
{
    const qsizetype begin = sheet.indexOf(QLatin1String(kBegin));
    if (begin < 0)
        return sheet;
    const qsizetype end = sheet.indexOf(QLatin1String(kEnd), begin);
    const qsizetype stop = end < 0 ? sheet.size() : end + qsizetype(qstrlen(kEnd));
    return sheet.remove(begin, stop - begin).trimmed();
}

} // namespace

void glassButton(QWidget* view, bool prominent)
{
    if (view == nullptr)
        return;
    // A button itself: a selector-less sheet of its own. A container: rules
    // for the plain buttons inside it.
    const bool isButton = view->metaObject() == &QPushButton::staticMetaObject;
    const QString selector = isButton ? QStringLiteral("QPushButton") : QStringLiteral(".QPushButton");
    QString sheet = withoutOurRules(view->styleSheet());
    if (!sheet.isEmpty())
        sheet += u'\n';
    sheet += QLatin1String(kBegin) + rules(selector, prominent) + QLatin1String(kEnd);
    view->setStyleSheet(sheet);
}

} // namespace tolvan
