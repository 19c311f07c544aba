// The seeds of the two package fuzz targets, replayed as an ordinary test so
// every build runs them. DISABLED_WriteSeeds makes them afresh from the
// refusal tables:
//   tolvan_tests_exchange --gtest_also_run_disabled_tests --gtest_filter='*WriteSeeds'
#include "exchange/PackageTestSupport.h"
#include "exchange/ZipWriter.h"
#include "exchange/fuzz/PackageFuzzChecks.h"


namespace tolvan {
namespace {

QString seedFolder(const char* target)
{
    return QStringLiteral(TOLVAN_TESTS_DIR "/exchange/data/fuzz/") + target;
}

template <typename Run>
int replay(const char* target, Run run)
{
    const QDir dir(seedFolder(target));
    int count = 0;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        run(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        ++count;
    }
    return count;
}

TEST(PackageFuzzSeedsTest, Replay)
{
    const QByteArray oldTmp = qgetenv("TMPDIR");
    EXPECT_GT(replay("ZipReader", fuzz::zipReaderInput), 10);
    EXPECT_GT(replay("PackageOpen", fuzz::packageOpenInput), 10);
    qputenv("TMPDIR", oldTmp);
}

class PackageFuzzSeeds : public test::PackageTest {
protected:
    void write(const char* target, const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(seedFolder(target));
        QFile file(seedFolder(target) + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

TEST_F(PackageFuzzSeeds, DISABLED_WriteSeeds)
{
    using test::RawMember;
    const RawMember good = test::storedMember("a.txt", "hello");
    auto with = [](RawMember member, auto change) {
        change(member);
        return member;
    };
    const QByteArray bomb = test::zeroBomb(16);
    const QMap<QString, QByteArray> zips{
        {"writer", *ZipWriter::write({{"01.png", QByteArray(300, 'p'), false}, {"feedback.md", "# Feedback\n# Feedback\n", true}})},
        {"comment", test::rawZip({good}, QByteArray(200, 'c'))},
        {"empty", test::rawZip({})},
        {"deflated", test::rawZip({test::deflatedMember("b.md", QByteArray("text ").repeated(50))})},
        {"short", test::rawZip({with(test::deflatedMember("b.md", "text text"), [](RawMember& m) { m.size = 10; })})},
        {"declared-1gib", test::rawZip({RawMember{"bomb.bin", bomb, 8, quint32(1) << 30}})},
        {"expanding", test::rawZip({RawMember{"bomb.bin", bomb, 8, quint32(1) << 20}})},
        {"unsafe-name", test::rawZip({with(good, [](RawMember& m) { m.name = "../x"; })})},
        {"directory", test::rawZip({with(good, [](RawMember& m) { m.mode = 040755; })})},
        {"symlink", test::rawZip({with(good, [](RawMember& m) { m.mode = 0120777; })})},
        {"encrypted", test::rawZip({with(good, [](RawMember& m) { m.flags = 1; })})},
        {"bzip2", test::rawZip({with(good, [](RawMember& m) { m.method = 12; })})},
        {"duplicates", test::rawZip({good, good})},
        {"into-directory", test::rawZip({with(good, [](RawMember& m) { m.compressedSize = 6; m.size = 6; })})},
    };
    for (auto it = zips.cbegin(); it != zips.cend(); ++it)
        write("ZipReader", it.key(), it.value());

    writeImage("03.png", 300);
    writeImage("05.webp", 400);
    SessionEntry framing = entry(6, "03.png");
    framing.kind = "overview";
    framing.covers = QList<qint64>{3, 5};
    const auto built = FeedbackPackage::build({entry(3, "03.png"), entry(5, "05.webp"), framing},
                                              {TextNote{1, QDateTime::currentDateTimeUtc(), std::nullopt, 5, "note"}},
                                              session(), "Rita", "Thanks", invite(), *m_reviewer, std::nullopt, {});
    ASSERT_TRUE(built);
    auto changed = [&](std::function<void(Forgery&)> change) {
        Forgery forgery = ordinary();
        change(forgery);
        return forge(forgery);
    };
    auto entriesNaming = [&](const QString& file) {
        return changed([&](Forgery& f) {
            f.files[1].second = entriesJson({file});
            f.files.append(std::pair<QString, QByteArray>(file, "image"));
        });
    };
    const QMap<QString, QByteArray> packages{
        {"built", built->archive},
        {"ordinary", forge(ordinary())},
        {"unknown-member", changed([](Forgery& f) { f.manifestJson = [](QJsonObject& j) { j.insert("x", 1); }; })},
        {"text-member", changed([](Forgery& f) { f.files.append(std::pair<QString, QByteArray>("a.txt", "x")); })},
        {"voice", changed([](Forgery& f) { f.files.append(std::pair<QString, QByteArray>("01-voice.wav", "RIFF")); })},
        {"bomb", changed([&](Forgery& f) {
             f.members = [&](QList<RawMember>& m) { m.append(RawMember{"bomb.bin", bomb, 8, quint32(1) << 20}); };
         })},
        {"unlisted", changed([](Forgery& f) {
             f.members = [](QList<RawMember>& m) { m.append(test::storedMember("extra.txt", "x")); };
         })},
        {"missing", changed([](Forgery& f) { f.members = [](QList<RawMember>& m) { m.removeAt(2); }; })},
        {"upper-sha", changed([](Forgery& f) {
             f.beforeSigning = [](FeedbackPackage::Manifest& m) { m.files[2].sha256 = m.files[2].sha256.toUpper(); };
         })},
        {"lower-id", changed([](Forgery& f) {
             f.beforeSigning = [](FeedbackPackage::Manifest& m) { m.id = m.id.toLower(); };
         })},
        {"format-2", changed([](Forgery& f) { f.beforeSigning = [](FeedbackPackage::Manifest& m) { m.format = 2; }; })},
        {"other-bytes", changed([](Forgery& f) {
             f.afterSigning = [](FeedbackPackage::Manifest& m) { m.label = "Other"; };
         })},
        {"entries-1png", entriesNaming("1.png")},
        {"entries-upper", entriesNaming("01.PNG")},
        {"entries-gif", entriesNaming("01.gif")},
        // JSON records made to eat memory or time: over the byte cap (16 MiB
        // of values in the manifest, in under 20 KB; 4 MiB of entries), under
        // it but over the value budget, nested too deep, a manifest that is
        // 300,000 zeros, and two that open: notes of 300,000 values (read
        // later, not here) and a manifest ignoring 1,500.
        {"json-manifest-16mib", changed([](Forgery& f) { f.manifestBytes = ignoredMember(zeros(8 * 1'048'576)); })},
        {"json-manifest-values", changed([](Forgery& f) { f.manifestBytes = ignoredMember(zeros(300'000)); })},
        {"json-manifest-deep", changed([](Forgery& f) {
             f.manifestBytes = ignoredMember(QByteArray(600, '[') + QByteArray(600, ']'));
         })},
        {"json-entries-over", changed([](Forgery& f) {
             f.files[1].second += QByteArray(FeedbackPackage::entriesCap.bytes, ' ');
             f.members = [](QList<RawMember>& m) { m[1] = test::deflatedMember("entries.json", m[1].data); };
         })},
        {"json-notes-values", changed([](Forgery& f) {
             f.files.append(std::pair<QString, QByteArray>("notes.json", zeros(300'000)));
             f.members = [](QList<RawMember>& m) { m[4] = test::deflatedMember("notes.json", m[4].data); };
         })},
        {"json-manifest-within", changed([](Forgery& f) { f.manifestBytes = ignoredMember(zeros(1'500)); })},
        {"json-manifest-array", changed([](Forgery& f) { f.manifestBytes = [](QByteArray& bytes) { bytes = zeros(300'000); }; })},
    };
    for (auto it = packages.cbegin(); it != packages.cend(); ++it)
        write("PackageOpen", it.key(), it.value());
}

} // namespace
} // namespace tolvan
