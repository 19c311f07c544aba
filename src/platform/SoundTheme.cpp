#include "platform/SoundTheme.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

namespace tolvan::SoundTheme {

namespace {

// A theme may name any number of parents; a long chain is a broken theme.
constexpr int maxThemes = 64;

QStringList inherited(const QString& theme, const QStringList& dataDirs)
{
    for (const QString& base : dataDirs) {
        const QString index = base + QStringLiteral("/sounds/") + theme + QStringLiteral("/index.theme");
        if (!QFileInfo(index).isFile())
            continue;
        QSettings file(index, QSettings::IniFormat);
        const QVariant value = file.value(QStringLiteral("Sound Theme/Inherits"));
        // QSettings reads "a,b" as a list and "a" as a text.
        QStringList names = value.typeId() == QMetaType::QStringList ? value.toStringList()
                                                                       : value.toString().split(QLatin1Char(','));
        QStringList parents;
        for (QString& name : names) {
            name = name.trimmed();
            if (!name.isEmpty())
                parents.append(name);
        }
        return parents;
    }
    return {};
}

enum class Found { file, disabled, none };

Found inTheme(const QString& name, const QString& theme, const QStringList& dataDirs, QString* file)
{
    static const QStringList extensions{QStringLiteral(".disabled"), QStringLiteral(".oga"), QStringLiteral(".ogg"),
                                        QStringLiteral(".wav")};
    for (const QString& base : dataDirs) {
        const QString stem = base + QStringLiteral("/sounds/") + theme + QStringLiteral("/stereo/") + name;
        for (const QString& extension : extensions) {
            if (!QFileInfo(stem + extension).isFile())
                continue;
            if (extension == QLatin1String(".disabled"))
                return Found::disabled;
            *file = stem + extension;
            return Found::file;
        }
    }
    return Found::none;
}

bool safeName(const QString& text)
{
    return !text.isEmpty() && !text.contains(QLatin1Char('/')) && text != QLatin1String(".")
        && text != QLatin1String("..");
}

} // namespace

QStringList dataDirs()
{
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    dirs.append(home);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs.append(dir);
    return dirs;
}

std::optional<QString> find(const QString& name, const QString& theme, const QStringList& dataDirs)
{
    if (!safeName(name))
        return std::nullopt;
    // Breadth first over the themes, each at most once.
    QStringList queue{theme};
    QSet<QString> seen;
    while (!queue.isEmpty() && seen.size() < maxThemes) {
        const QString current = queue.takeFirst();
        if (!safeName(current) || seen.contains(current))
            continue;
        seen.insert(current);
        QString file;
        switch (inTheme(name, current, dataDirs, &file)) {
        case Found::file: return file;
        case Found::disabled: return std::nullopt;
        case Found::none: break;
        }
        queue.append(inherited(current, dataDirs));
    }
    return std::nullopt;
}

} // namespace tolvan::SoundTheme
