#include "core/Device.h"

#include "core/BuildInfo.h"
#include "platform/SystemFacts.h"

#include <QCoreApplication>
#include <QStringList>

namespace tolvan::Device {

QString clean(const QString& value)
{
    // Work on code points so that a character outside the basic plane counts
    // once and is never cut in half.
    QList<uint> kept;
    for (const uint codePoint : value.toUcs4()) {
        const QChar::Category category = QChar::category(char32_t(codePoint));
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        kept << codePoint;
        if (kept.size() == 64)
            break;
    }
    auto isBlank = [](uint codePoint) {
        return codePoint == '\t' || QChar::category(char32_t(codePoint)) == QChar::Separator_Space;
    };
    qsizetype begin = 0;
    qsizetype end = kept.size();
    while (begin < end && isBlank(kept[begin]))
        ++begin;
    while (end > begin && isBlank(kept[end - 1]))
        --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData() + begin), end - begin);
}

QString gibibytes(quint64 bytes)
{
    return QString::number(bytes >> 30);
}

Facts facts(const SystemFacts& system, const QString& version, const QString& build)
{
    Facts raw;
    const QString model = system.deviceTreeModel();
    raw.insert(QStringLiteral("product"), clean(model).isEmpty() ? system.dmiProductName() : model);
    raw.insert(QStringLiteral("chip"), system.cpuModelName());
    auto memory = system.installedMemory();
    if (!memory)
        memory = system.memTotal();
    if (memory)
        raw.insert(QStringLiteral("mem"), gibibytes(*memory));
    raw.insert(QStringLiteral("os"), system.osPrettyName());
    if (!version.isEmpty())
        raw.insert(QStringLiteral("app"), version + QStringLiteral(" (") + (build.isEmpty() ? QStringLiteral("?") : build) + ')');

    Facts result;
    for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
        const QString value = clean(it.value());
        if (!value.isEmpty())
            result.insert(it.key(), value);
    }
    return result;
}

namespace {
const SystemFacts*& handedSystem()
{
    static const SystemFacts* system = nullptr;
    return system;
}
} // namespace

void setSystem(const SystemFacts& system)
{
    handedSystem() = &system;
}

const Facts& facts()
{
    static const Facts none;
    if (!handedSystem())
        return none;
    static const Facts once = facts(*handedSystem(), BuildInfo::version(), BuildInfo::build());
    return once;
}

QString summary(const Facts& facts)
{
    QStringList parts;
    for (const char* key : {"product", "chip"}) {
        const QString value = facts.value(QString::fromLatin1(key));
        if (!value.isEmpty())
            parts << value;
    }
    const QString mem = facts.value(QStringLiteral("mem"));
    if (!mem.isEmpty())
        parts << QCoreApplication::translate("Device", "%1 GB").arg(mem);
    return parts.join(QStringLiteral(" · "));
}

QString summary()
{
    return summary(facts());
}

} // namespace tolvan::Device
