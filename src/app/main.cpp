// Tolvan's entry point.
#include "core/Log.h"
#include "core/Translations.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Qt draws glyphs above 64 px as outlines, many times slower than from
    // its glyph cache; the captions of a chat picture are often that large.
    // Qt reads this once, at the first text drawn, so it is set before all.
    if (!qEnvironmentVariableIsSet("QT_MAX_CACHED_GLYPH_SIZE"))
        qputenv("QT_MAX_CACHED_GLYPH_SIZE", "256");
    QApplication app(argc, argv);
    tolvan::installTranslations(app);
    QApplication::setApplicationName("Tolvan");
    QApplication::setOrganizationName("Tolvan");
    QApplication::setApplicationVersion(TOLVAN_VERSION);
    QApplication::setQuitOnLastWindowClosed(false);

    tolvan::Log::write(tolvan::Log::Level::info, tolvan::Log::Category::app,
                       "app: set up " TOLVAN_VERSION "; the tray shell is not built yet");
    std::printf("Tolvan %s is set up. The tray application itself is not built yet, so it stops here.\n",
                TOLVAN_VERSION);
    tolvan::Log::flush();
    return 0;
}
