#include "platform/SystemFacts.h"

#include <QDir>
#include <QFile>

namespace tolvan {
namespace {

// Kernel and sysfs files are small; a cap keeps a strange file (or a fixture
// pointing at a device) from being read whole.
constexpr qint64 maxFileSize = 1 << 20;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(maxFileSize);
}

QString decode(QByteArray bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes).trimmed();
}

// The value of one os-release assignment, which follows shell quoting rules:
// "…" with backslash escapes of \ " $ `, '…' taken literally, or a bare word.
QString unquote(QStringView value)
{
    if (value.isEmpty())
        return {};
    const QChar quote = value.front();
    if (quote != '"' && quote != '\'')
        return value.toString().trimmed();
    QString result;
    for (qsizetype i = 1; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == quote)
            break;
        if (quote == '"' && c == '\\' && i + 1 < value.size()) {
            const QChar next = value[i + 1];
            if (next == '\\' || next == '"' || next == '$' || next == '`') {
                result += next;
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

std::optional<QString> osReleaseValue(const QByteArray& bytes, QStringView key)
{
    const QString text = QString::fromUtf8(bytes);
    for (QStringView line : QStringView(text).split('\n')) {
        line = line.trimmed();
        if (line.startsWith('#'))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0 || line.left(equals) != key)
            continue;
        return unquote(line.mid(equals + 1));
    }
    return std::nullopt;
}

std::optional<quint64> parseNumber(const QString& text, int base)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, base);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

SystemFacts::SystemFacts(QString root)
    : m_root(std::move(root))
{
}

QString SystemFacts::path(const QString& relative) const
{
    return QDir(m_root).filePath(relative);
}

QString SystemFacts::text(const QString& relative) const
{
    return decode(readFile(path(relative)));
}

QString SystemFacts::osPrettyName() const
{
    // os-release(5): /etc/os-release takes precedence; /usr/lib/os-release is
    // only read when the first does not exist.
    for (const char* candidate : {"etc/os-release", "usr/lib/os-release"}) {
        QFile file(path(QString::fromLatin1(candidate)));
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const auto value = osReleaseValue(file.read(maxFileSize), u"PRETTY_NAME");
        return value ? decode(value->toUtf8()) : QString();
    }
    return {};
}

QString SystemFacts::kernelRelease() const
{
    return text(QStringLiteral("proc/sys/kernel/osrelease"));
}

QString SystemFacts::dmiProductName() const
{
    return text(QStringLiteral("sys/class/dmi/id/product_name"));
}

QString SystemFacts::deviceTreeModel() const
{
    const QString model = text(QStringLiteral("proc/device-tree/model"));
    return model.isEmpty() ? text(QStringLiteral("sys/firmware/devicetree/base/model")) : model;
}

QString SystemFacts::cpuModelName() const
{
    const QString cpuinfo = QString::fromUtf8(readFile(path(QStringLiteral("proc/cpuinfo"))));
    for (QStringView line : QStringView(cpuinfo).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != u"model name")
            continue;
        return decode(line.mid(colon + 1).toUtf8());
    }
    return {};
}

std::optional<quint64> SystemFacts::installedMemory() const
{
    const QString base = path(QStringLiteral("sys/devices/system/memory"));
    // The block size is written in hexadecimal without a "0x".
    const auto blockSize = parseNumber(text(QStringLiteral("sys/devices/system/memory/block_size_bytes")), 16);
    if (!blockSize || *blockSize == 0)
        return std::nullopt;
    const QStringList blocks = QDir(base).entryList({QStringLiteral("memory*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    quint64 online = 0;
    for (const QString& block : blocks) {
        if (!parseNumber(block.mid(6), 10))
            continue;
        if (decode(readFile(base + '/' + block + QStringLiteral("/online"))) == u"1")
            ++online;
    }
    if (online == 0)
        return std::nullopt;
    return online * *blockSize;
}

std::optional<quint64> SystemFacts::memTotal() const
{
    const QString meminfo = QString::fromUtf8(readFile(path(QStringLiteral("proc/meminfo"))));
    for (QStringView line : QStringView(meminfo).split('\n')) {
        if (!line.startsWith(u"MemTotal:"))
            continue;
        // "MemTotal:       16303412 kB"
        QStringView value = line.mid(9).trimmed();
        if (value.endsWith(u"kB"))
            value.chop(2);
        const auto kib = parseNumber(value.trimmed().toString(), 10);
        return kib ? std::optional(*kib * 1024) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace tolvan
