// The package opener against JSON made to eat memory. A real package from
// the reviewer's side whose manifest.json gains, after signing, a member the
// record ignores: 90 MiB of "0," sealed in under 100 KB, which read as nodes
// would take some 5 GB. Goal: refused as damaged with a peak of memory at
// most twice the package's size plus the archive's. Reported without a
// goal: the most a package can make the opener read, a manifest just under
// its byte cap made of values, refused at the value budget.
//
// Memory is the resident set's peak from the kernel (VmHWM, reset through
// /proc/self/clear_refs after handing freed memory back with malloc_trim),
// measured around one open; this program holds nothing else large then.
#include "exchange/DeviceKeys.h"
#include "exchange/FeedbackPackage.h"
#include "exchange/Hpke.h"
#include "exchange/Identity.h"
#include "exchange/Invite.h"
#include "exchange/ZipReader.h"
#include "exchange/ZipWriter.h"
#include "foundation/Encodings.h"
#include "platform/FileKeyring.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <malloc.h>

using namespace tolvan;

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when unread.
qint64 statusKiB(const QByteArray& field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Starts a peak measurement: the resident set now, with the peak set to it.
std::optional<qint64> startPeak()
{
    malloc_trim(0);
    QFile clear("/proc/self/clear_refs");
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1 || !clear.flush())
        return std::nullopt;
    return statusKiB("VmRSS");
}

struct World {
    QTemporaryDir dir;
    FileKeyring makerKeys{dir.path() + "/maker"};
    FileKeyring reviewerKeys{dir.path() + "/reviewer"};
    Identity maker;
    Identity reviewer;
    Invite invite;
    QString session = dir.path() + "/session";

    World()
        : maker(identityOf(makerKeys))
        , reviewer(identityOf(reviewerKeys))
    {
        invite.name = "Maker";
        invite.label = "Shop";
        invite.token = base64url(QByteArray(32, 't'));
        invite.sealKey = base64url(maker.seal.publicKey());
        QDir().mkpath(session);
        QFile image(session + "/01.png");
        image.open(QIODevice::WriteOnly);
        image.write(QByteArray(20'000, 'p'));
    }

    static Identity identityOf(Keyring& keyring)
    {
        DeviceKeys::shared().restart(keyring);
        return *Identity::current();
    }

    // The reviewer's real archive, its signed manifest followed by `json` as
    // the value of a member the record does not know.
    QByteArray archiveIgnoring(const QByteArray& json) const
    {
        SessionEntry entry;
        entry.index = 1;
        entry.file = "01.png";
        entry.capturedAt = QDateTime::currentDateTimeUtc();
        const auto built = FeedbackPackage::build({entry}, {}, session, "Rita", std::nullopt, invite, reviewer,
                                                  std::nullopt, {});
        QMap<QString, QByteArray> members = *ZipReader::read(built->archive, 91, FeedbackPackage::maxUnpackedBytes);
        QByteArray& manifest = members["manifest.json"];
        manifest.chop(1);
        manifest += ",\"zz\":" + json + "}";
        QList<ZipWriter::Member> list;
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            list.append({it.key(), it.value(), !it.key().endsWith(".png")});
        return *ZipWriter::write(list);
    }

    QByteArray sealToMaker(const QByteArray& archive) const
    {
        const auto sealed = *Hpke::seal(maker.seal.publicKey(), FeedbackPackage::info(), {}, archive);
        QByteArray container = FeedbackPackage::magic().toByteArray();
        container.append(char(0));
        container.append(char(sealed.enc.size()));
        return container + sealed.enc + sealed.ciphertext;
    }
};

World& world()
{
    static World made;
    return made;
}

QByteArray zeros(qsizetype count)
{
    return "[" + QByteArray("0,").repeated(count - 1) + "0]";
}

void refuse(benchmark::State& state, const QByteArray& archive)
{
    DeviceKeys::shared().restart(world().makerKeys);
    const QByteArray package = world().sealToMaker(archive);
    qint64 peakKiB = 0;
    bool measured = true;
    for (auto _ : state) {
        state.PauseTiming();
        const std::optional<qint64> start = startPeak();
        state.ResumeTiming();
        const auto opened = FeedbackPackage::open(package);
        state.PauseTiming();
        if (start)
            peakKiB = std::max(peakKiB, statusKiB("VmHWM") - *start);
        measured = measured && start.has_value();
        state.ResumeTiming();
        if (opened || opened.error().kind != FeedbackPackage::Failure::Kind::damaged) {
            state.SkipWithError("the package was not refused as damaged");
            return;
        }
    }
    if (!measured) {
        state.SkipWithError("the peak of the resident set cannot be reset here");
        return;
    }
    const double budget = 2.0 * double(package.size()) + double(archive.size());
    state.counters["package_KB"] = double(package.size()) / 1e3;
    state.counters["archive_KB"] = double(archive.size()) / 1e3;
    state.counters["peak_KB"] = double(peakKiB) * 1024 / 1e3;
    state.counters["peak_per_goal"] = double(peakKiB) * 1024 / budget;
}

void BM_RefuseManifestWith90MiBOfZeros(benchmark::State& state)
{
    static const QByteArray archive = world().archiveIgnoring(zeros(45 * 1'048'576));
    refuse(state, archive);
}
BENCHMARK(BM_RefuseManifestWith90MiBOfZeros)->Unit(benchmark::kMillisecond);

// No goal: a manifest just under its byte cap, all values, read until the
// value budget runs out.
void BM_RefuseManifestOfValuesJustUnderTheCap(benchmark::State& state)
{
    static const QByteArray archive = world().archiveIgnoring(zeros(FeedbackPackage::manifestCap.bytes / 2 - 1024));
    refuse(state, archive);
}
BENCHMARK(BM_RefuseManifestOfValuesJustUnderTheCap)->Unit(benchmark::kMillisecond);

} // namespace
