#include "support/QtPrinters.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

// The layers of src/ as the build declares them: every library may include
// its own headers and those of the libraries it names in its CMakeLists
// (with what those name in turn), nothing else; X11 and XCB headers only in
// the .cpp files of platform, where their macros (None, Status, Bool …)
// cannot leak into other code; Qt's JSON reader and writer (QJsonDocument,
// QJsonParseError) only in foundation, whose JsonNode and JsonWriter are the
// program's one way to read and write JSON. The engines, every library below
// the first one of painted pieces or windows, hold no window class: their
// windows live above them and reach them through interfaces the app wires.
// Only app and platform ask the platform loader (Platform::shared()): every
// other library is handed its services.
namespace {

using Layers = QHash<QString, QStringList>;

// "foundation: \nplatform: foundation\n…" as the configuration writes it;
// `order` gets the libraries lowest first.
Layers readLayers(const QString& path, QStringList* order = nullptr)
{
    Layers layers;
    const QByteArray text = tolvan::test::contents(path);
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QString name = QString::fromUtf8(line.left(colon)).trimmed();
        layers[name] = QString::fromUtf8(line.mid(colon + 1)).split(u' ', Qt::SkipEmptyParts);
        if (order)
            order->append(name);
    }
    return layers;
}

// The libraries below the kit and the windows: those before the first of
// them in layer order.
QSet<QString> engines(const QStringList& order)
{
    static const QSet<QString> firstAbove{QStringLiteral("ui"), QStringLiteral("island")};
    QSet<QString> below;
    for (const QString& library : order) {
        if (firstAbove.contains(library))
            break;
        below.insert(library);
    }
    return below;
}

// The library and everything it may reach through its declared dependencies.
QSet<QString> reachable(const Layers& layers, const QString& library)
{
    QSet<QString> seen{library};
    QStringList open{library};
    while (!open.isEmpty()) {
        for (const QString& used : layers.value(open.takeLast()))
            if (!seen.contains(used)) {
                seen.insert(used);
                open.append(used);
            }
    }
    return seen;
}

// One line per include that breaks the layers, as "src/<file>:<line>: <why>".
QStringList violations(const QString& sourceRoot, const Layers& layers)
{
    static const QRegularExpression ourInclude(QStringLiteral(R"(^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+")"));
    static const QRegularExpression x11Include(QStringLiteral(R"(^\s*#\s*include\s+<((X11|xcb)/[^>]+)>)"));
    static const QRegularExpression qtJsonInclude(
        QStringLiteral(R"(^\s*#\s*include\s+<((QtCore/)?(QJsonDocument|QJsonParseError|qjsondocument\.h))>)"));
    QStringList found;
    const QDir root(sourceRoot);
    QDirIterator files(sourceRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = root.relativeFilePath(path);
        const QString library = relative.section(u'/', 0, 0);
        const QSet<QString> allowed = reachable(layers, library);
        const bool isPlatformSource = library == u"platform" && path.endsWith(u".cpp");
        const bool isFoundation = library == u"foundation";
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            found << QStringLiteral("src/%1: cannot be read").arg(relative);
            continue;
        }
        int number = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++number;
            const QString where = QStringLiteral("src/%1:%2: ").arg(relative).arg(number);
            if (const auto match = ourInclude.match(line); match.hasMatch()) {
                const QString used = match.captured(1);
                if (!layers.contains(library))
                    found << where + QStringLiteral("%1 is not a declared library").arg(library);
                else if (layers.contains(used) && !allowed.contains(used))
                    found << where + QStringLiteral("%1 includes %2, which it does not depend on").arg(library, used);
            } else if (const auto x11 = x11Include.match(line); x11.hasMatch() && !isPlatformSource) {
                found << where + QStringLiteral("<%1> outside the .cpp files of platform").arg(x11.captured(1));
            } else if (const auto json = qtJsonInclude.match(line); json.hasMatch() && !isFoundation) {
                found << where + QStringLiteral("<%1> outside foundation (read with JsonNode, write with JsonWriter)")
                                     .arg(json.captured(1));
            }
        }
    }
    found.sort();
    return found;
}

// One line per window class declared in a header of `engineLibraries`, as
// "src/<file>:<line>: <why>". A window class derives from one of Qt's
// windows or widgets, or from a window class of our own anywhere in src/
// (a panel, a glass card), however many steps away. Class heads are read
// from one line, as the sources write them.
QStringList windowsInEngines(const QString& sourceRoot, const QSet<QString>& engineLibraries)
{
    static const QRegularExpression classHead(
        QStringLiteral(R"(^\s*(?:class|struct)\s+(?:[A-Z_]+_EXPORT\s+)?([A-Za-z_]\w*)(?:\s+final)?\s*:([^{;]*))"));
    struct Head {
        QString file;
        int line = 0;
        QString library;
        QString name;
        QStringList bases;
    };
    QList<Head> heads;
    const QDir root(sourceRoot);
    QDirIterator files(sourceRoot, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = root.relativeFilePath(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue; // the include check names it
        int number = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++number;
            const auto match = classHead.match(line);
            if (!match.hasMatch())
                continue;
            Head head{relative, number, relative.section(u'/', 0, 0), match.captured(1), {}};
            // "public QObject, private ns::Base<T>" → QObject, Base
            for (QString base : match.captured(2).split(u',', Qt::SkipEmptyParts)) {
                base = base.section(u'<', 0, 0).simplified();
                const QString name = base.section(u' ', -1).section(QStringLiteral("::"), -1);
                if (!name.isEmpty())
                    head.bases << name;
            }
            heads << head;
        }
    }

    // Qt's windows and widgets, then ours until no new one turns up.
    QHash<QString, QString> windows; // class → the Qt window it is
    for (const char* qt : {"QWidget", "QWindow", "QRasterWindow", "QPaintDeviceWindow", "QOpenGLWindow",
                           "QOpenGLWidget", "QDialog", "QMessageBox", "QMainWindow", "QFrame", "QLabel",
                           "QAbstractButton", "QPushButton", "QToolButton", "QCheckBox", "QRadioButton",
                           "QLineEdit", "QTextEdit", "QPlainTextEdit", "QAbstractScrollArea", "QScrollArea",
                           "QMenu", "QSplashScreen", "QQuickWindow", "QQuickWidget"})
        windows.insert(QString::fromLatin1(qt), QString::fromLatin1(qt));
    for (bool grew = true; grew;) {
        grew = false;
        for (const Head& head : std::as_const(heads))
            if (!windows.contains(head.name))
                for (const QString& base : head.bases)
                    if (windows.contains(base)) {
                        windows.insert(head.name, windows.value(base));
                        grew = true;
                        break;
                    }
    }

    QStringList found;
    for (const Head& head : std::as_const(heads))
        if (engineLibraries.contains(head.library) && windows.contains(head.name))
            found << QStringLiteral("src/%1:%2: %3 declares the window class %4 (a %5); windows go above the engines")
                         .arg(head.file)
                         .arg(head.line)
                         .arg(head.library, head.name, windows.value(head.name));
    found.sort();
    return found;
}

// The source with its comments and the text of its string and character
// literals blanked, line breaks kept: "//" to the end of the line and
// "/* … */" anywhere.
QString withoutComments(const QString& text)
{
    QString out = text;
    enum class In { code, line, block, string, character } in = In::code;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
        switch (in) {
        case In::code:
            if (c == u'/' && next == u'/')
                in = In::line;
            else if (c == u'/' && next == u'*') {
                in = In::block;
                out[i] = out[i + 1] = u' ';
                ++i;
            } else if (c == u'"')
                in = In::string;
            else if (c == u'\'')
                in = In::character;
            break;
        case In::line:
            if (c == u'\n')
                in = In::code;
            break;
        case In::block:
            if (c == u'*' && next == u'/') {
                in = In::code;
                out[i] = out[i + 1] = u' ';
                ++i;
            }
            break;
        case In::string:
        case In::character:
            if (c == u'\\' && i + 1 < out.size() && next != u'\n') {
                out[i] = out[i + 1] = u' ';
                ++i;
                continue;
            }
            if (c == (in == In::string ? u'"' : u'\'') || c == u'\n')
                in = In::code;
            break;
        }
        // Comments and the text of literals are blanked (a literal's opening
        // quote with it).
        if (in != In::code && out[i] != u'\n')
            out[i] = u' ';
    }
    return out;
}

// One line per call of the platform loader outside app and platform, as
// "src/<file>:<line>: <why>", sorted. Comments do not count.
QStringList loaderCalls(const QString& sourceRoot)
{
    static const QRegularExpression call(QStringLiteral(R"(\bPlatform\s*::\s*shared\s*\(\s*\))"));
    QStringList found;
    const QDir root(sourceRoot);
    QDirIterator files(sourceRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = root.relativeFilePath(path);
        const QString library = relative.section(u'/', 0, 0);
        if (library == QLatin1String("app") || library == QLatin1String("platform"))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue; // the include check names it
        const QStringList lines = withoutComments(QString::fromUtf8(file.readAll())).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].contains(call))
                found << QStringLiteral("src/%1:%2: %3 asks the platform loader; app hands it the service")
                             .arg(relative)
                             .arg(i + 1)
                             .arg(library);
    }
    found.sort();
    return found;
}

// One line per include of the mailbox service (server/) that reaches past
// foundation, as "server/<file>:<line>: <why>": of our libraries it uses
// foundation alone, and nothing of a window or the desktop (Qt's GUI and
// widget modules, X11).
QStringList serverViolations(const QString& sourceRoot)
{
    static const QRegularExpression ourInclude(QStringLiteral(R"(^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+")"));
    static const QRegularExpression desktopInclude(QStringLiteral(
        R"(^\s*#\s*include\s+<((?:QtGui|QtWidgets|X11|xcb)/[^>]*|Q(?:Widget|Application|GuiApplication|Image|Painter|Window|Pixmap|Icon|Screen|Clipboard))>)"));
    QStringList found;
    const QString serverRoot = sourceRoot + QStringLiteral("/server");
    const QDir root(sourceRoot);
    QDirIterator files(serverRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = root.relativeFilePath(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            found << QStringLiteral("%1: cannot be read").arg(relative);
            continue;
        }
        int number = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++number;
            const QString where = QStringLiteral("%1:%2: ").arg(relative).arg(number);
            if (const auto match = ourInclude.match(line); match.hasMatch()) {
                const QString used = match.captured(1);
                if (used != u"server" && used != u"foundation")
                    found << where + QStringLiteral("the service includes %1; it may use foundation only").arg(used);
            } else if (const auto desktop = desktopInclude.match(line); desktop.hasMatch()) {
                found << where + QStringLiteral("<%1>: the service holds nothing of a window or desktop")
                                     .arg(desktop.captured(1));
            }
        }
    }
    found.sort();
    return found;
}

TEST(LayersTest, EveryIncludeOfTheSourceTreeKeepsTheDeclaredLayers)
{
    const Layers layers = readLayers(QStringLiteral(TOLVAN_LAYERS_FILE));
    ASSERT_TRUE(layers.contains(QStringLiteral("platform")) && layers.contains(QStringLiteral("app"))) << "no layers read";
    const QStringList found = violations(QStringLiteral(TOLVAN_SOURCE_DIR "/src"), layers);
    EXPECT_TRUE(found.isEmpty()) << qPrintable(found.join(u'\n'));
}

TEST(LayersTest, TheMailboxServiceUsesFoundationAlone)
{
    ASSERT_TRUE(QDir(QStringLiteral(TOLVAN_SOURCE_DIR "/server")).exists());
    const QStringList found = serverViolations(QStringLiteral(TOLVAN_SOURCE_DIR));
    EXPECT_TRUE(found.isEmpty()) << qPrintable(found.join(u'\n'));
}

TEST(LayersTest, PlantedIncludesOfTheServiceBeyondFoundationAreNamed)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    using tolvan::test::writeFile;
    writeFile(temp.path() + "/server/routes/Fine.cpp", "#include \"server/store/Store.h\"\n"
                                                       "#include \"foundation/JsonNode.h\"\n#include <QByteArray>\n");
    writeFile(temp.path() + "/server/http/Bad.cpp", "#include \"core/Log.h\"\n#include <QImage>\n"
                                                    "#include <QtWidgets/QLabel>\n");
    EXPECT_EQ(serverViolations(temp.path()),
              QStringList({"server/http/Bad.cpp:1: the service includes core; it may use foundation only",
                           "server/http/Bad.cpp:2: <QImage>: the service holds nothing of a window or desktop",
                           "server/http/Bad.cpp:3: <QtWidgets/QLabel>: the service holds nothing of a window or desktop"}));
}

TEST(LayersTest, TheEnginesHoldNoWindows)
{
    QStringList order;
    readLayers(QStringLiteral(TOLVAN_LAYERS_FILE), &order);
    const QSet<QString> below = engines(order);
    ASSERT_TRUE(below.contains(QStringLiteral("capture")) && !below.contains(QStringLiteral("overlay")))
        << qPrintable(order.join(u' '));
    const QStringList found = windowsInEngines(QStringLiteral(TOLVAN_SOURCE_DIR "/src"), below);
    EXPECT_TRUE(found.isEmpty()) << qPrintable(found.join(u'\n'));
}

TEST(LayersTest, OnlyAppAndPlatformAskThePlatformLoader)
{
    const QStringList found = loaderCalls(QStringLiteral(TOLVAN_SOURCE_DIR "/src"));
    EXPECT_TRUE(found.isEmpty()) << qPrintable(found.join(u'\n'));
}

TEST(LayersTest, PlantedLoaderCallsBelowAppAreNamedWithFileAndLine)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString src = temp.path() + "/src";
    using tolvan::test::writeFile;
    // Allowed: app and platform, comments, strings, the loader's other
    // statics, a name that only ends like it.
    writeFile(src + "/app/Main.cpp", "Platform& p = Platform::shared();\n");
    writeFile(src + "/platform/Platform.cpp", "Platform& Platform::shared()\n{\n}\n");
    writeFile(src + "/capture/Keys.cpp", "// Platform::shared() is asked by app\n"
                                         "/* once: Platform::shared()\n   and Platform::shared() */ int a;\n"
                                         "const char* s = \"Platform::shared()\";\n"
                                         "auto tree = Platform::accessibilityTree();\nMyPlatform::shared();\n");
    // Broken: a call in a .cpp, one split over spaces, one in a default
    // argument of a header, one after a comment closed on its line.
    writeFile(src + "/capture/Grab.cpp", "\nauto g = Platform::shared().screenGrabber();\n");
    writeFile(src + "/page/Page.cpp", "auto& l = Platform :: shared ( ).windowList();\n");
    writeFile(src + "/speech/Capture.h", "#pragma once\n\n"
                                         "explicit Capture(Input i = Platform::shared().audioInput());\n");
    writeFile(src + "/core/Facts.cpp", "/* facts */ auto& f = tolvan::Platform::shared().systemFacts();\n");

    EXPECT_EQ(loaderCalls(src),
              QStringList({"src/capture/Grab.cpp:2: capture asks the platform loader; app hands it the service",
                           "src/core/Facts.cpp:1: core asks the platform loader; app hands it the service",
                           "src/page/Page.cpp:1: page asks the platform loader; app hands it the service",
                           "src/speech/Capture.h:3: speech asks the platform loader; app hands it the service"}));
}

TEST(LayersTest, PlantedIncludesThatBreakTheOrderAreNamedWithFileAndLine)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString src = temp.path() + "/src";
    const Layers layers{{"foundation", {}}, {"platform", {"foundation"}}, {"core", {"platform"}},
                        {"session", {"core"}}, {"capture", {"session"}}};
    using tolvan::test::writeFile;
    // Allowed: its own headers, a direct dependency, one reached through it.
    writeFile(src + "/capture/Shot.cpp", "#include \"capture/Shot.h\"\n#include \"session/Store.h\"\n"
                                         "#include \"platform/Keys.h\"\n#include <QString>\n");
    writeFile(src + "/platform/Grab.cpp", "#include <xcb/xcb.h>\n#include \"foundation/JsonNode.h\"\n");
    writeFile(src + "/foundation/Json.cpp", "#include <QJsonDocument>\n#include <QJsonParseError>\n");
    writeFile(src + "/session/Record.cpp", "#include <QJsonObject>\n#include <QJsonValue>\n");
    // Broken: a lower layer reaching up, X11 outside platform, X11 in a
    // platform header.
    writeFile(src + "/core/Log.cpp", "#include \"core/Log.h\"\n\n  #include \"session/Store.h\"\n");
    writeFile(src + "/session/Store.h", "#pragma once\n#include <X11/Xlib.h>\n");
    writeFile(src + "/platform/Grab.h", "#include <xcb/xproto.h>\n");
    writeFile(src + "/stray/Thing.cpp", "#include \"core/Log.h\"\n");
    // Broken: Qt's JSON document or its parse error outside foundation.
    writeFile(src + "/platform/Wire.cpp", "#include <QJsonObject>\n# include <QJsonDocument>\n");
    writeFile(src + "/capture/Read.h", "#pragma once\n#include <QtCore/QJsonParseError>\n");

    EXPECT_EQ(violations(src, layers),
              QStringList({"src/capture/Read.h:2: <QtCore/QJsonParseError> outside foundation (read with JsonNode, "
                           "write with JsonWriter)",
                           "src/core/Log.cpp:3: core includes session, which it does not depend on",
                           "src/platform/Grab.h:1: <xcb/xproto.h> outside the .cpp files of platform",
                           "src/platform/Wire.cpp:2: <QJsonDocument> outside foundation (read with JsonNode, write "
                           "with JsonWriter)",
                           "src/session/Store.h:2: <X11/Xlib.h> outside the .cpp files of platform",
                           "src/stray/Thing.cpp:1: stray is not a declared library"}));
}

TEST(LayersTest, PlantedWindowsInTheEnginesAreNamedWithFileAndLine)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString src = temp.path() + "/src";
    EXPECT_EQ(engines({"platform", "core", "capture", "island", "page", "overlay"}),
              QSet<QString>({"platform", "core", "capture"}));
    using tolvan::test::writeFile;
    // Windows above the engines, and engine classes that only own or
    // serve a window, are fine.
    writeFile(src + "/island/PanelWindow.h", "#pragma once\nclass PanelWindow : public QWidget {\n};\n");
    writeFile(src + "/island/Glass.h", "class Glass final : public PanelWindow {};\n");
    writeFile(src + "/capture/Gate.h", "class Gate : public QObject, public Shot::Progress {\n"
                                       "    QPointer<QDialog> m_dialog;\n};\nclass QWidget;\n");
    // Broken: a Qt window straight, one of ours two steps away, a struct
    // among several bases.
    writeFile(src + "/capture/Pinned.h", "#pragma once\n\nclass Pinned : public QRasterWindow {\n};\n");
    writeFile(src + "/core/Bar.h", "namespace tolvan {\n\n\nclass Card final : public Glass {};\n}\n");
    writeFile(src + "/platform/Ask.h", "struct Ask : QObject, public ::QDialog {};\n");

    EXPECT_EQ(windowsInEngines(src, {"platform", "core", "capture"}),
              QStringList({"src/capture/Pinned.h:3: capture declares the window class Pinned (a QRasterWindow); "
                           "windows go above the engines",
                           "src/core/Bar.h:4: core declares the window class Card (a QWidget); windows go above the engines",
                           "src/platform/Ask.h:1: platform declares the window class Ask (a QDialog); "
                           "windows go above the engines"}));
}

} // namespace
