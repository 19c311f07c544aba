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
// program's one way to read and write JSON.
namespace {

using Layers = QHash<QString, QStringList>;

// "foundation: \nplatform: foundation\n…" as the configuration writes it.
Layers readLayers(const QString& path)
{
    Layers layers;
    const QByteArray text = tolvan::test::contents(path);
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QString name = QString::fromUtf8(line.left(colon)).trimmed();
        layers[name] = QString::fromUtf8(line.mid(colon + 1)).split(u' ', Qt::SkipEmptyParts);
    }
    return layers;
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

TEST(LayersTest, EveryIncludeOfTheSourceTreeKeepsTheDeclaredLayers)
{
    const Layers layers = readLayers(QStringLiteral(TOLVAN_LAYERS_FILE));
    ASSERT_TRUE(layers.contains(QStringLiteral("platform")) && layers.contains(QStringLiteral("app"))) << "no layers read";
    const QStringList found = violations(QStringLiteral(TOLVAN_SOURCE_DIR "/src"), layers);
    EXPECT_TRUE(found.isEmpty()) << qPrintable(found.join(u'\n'));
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

} // namespace
