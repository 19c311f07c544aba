// Speed of the secret scan: one busy screen of lines, the findings of an
// image with wrapped values and a key block, the first build of the rule
// tables, and hostile lines.
#include "secrets/SecretPatterns.h"
#include "secrets/SecretScanner.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <random>

using namespace tolvan;

namespace {

QString randomToken(std::mt19937& rng, int n)
{
    static const QString alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    QString out;
    for (int i = 0; i < n; ++i)
        out += alphabet[pick(rng)];
    return out;
}

// A busy screen: code, logs, configuration and prose, with about one secret
// in fifty lines. The seed is fixed so every run scans the same text.
QStringList busyScreen(int count)
{
    std::mt19937 rng(20240611);
    const QStringList code{
        "    const result = await fetchUserProfile(userId, { cache: 'no-store' });",
        "    if (response.status !== 200) throw new Error(`request failed: ${response.status}`);",
        "for (let i = 0; i < items.length; i++) { total += items[i].price * items[i].quantity; }",
        "import { useState, useEffect, useCallback } from 'react';",
        "def compute_checksum(path: str, chunk_size: int = 65536) -> str:",
        "    return hashlib.sha256(data).hexdigest()",
        "  private readonly logger = new Logger(SessionService.name);",
        "SELECT id, email, created_at FROM users WHERE last_login > NOW() - INTERVAL '30 days';",
        "    auto token = session->issueToken(user, std::chrono::hours(12));",
        "const maxTokens = config.get('max_tokens') ?? 4096;",
    };
    const QStringList logs{
        "2024-06-11 09:26:53.589 [INFO] http: GET /api/v1/projects/42/issues 200 18ms",
        "2024-06-11 09:26:54.001 [WARN] pool: connection 7 idle for 300s, closing",
        "2024-06-11 09:26:55.312 [ERROR] worker: job 9f2c1e7a failed after 3 retries",
        "Jun 11 09:27:01 host systemd[1]: Started Daily apt download activities.",
        "npm WARN deprecated inflight@1.0.6: This module is not supported, and leaks memory.",
        "commit 3f786850e387550fdab836ed7e6dc881de23001b (HEAD -> main, origin/main)",
    };
    const QStringList config{
        "database:",
        "  host: db.internal.example.com",
        "  port: 5432",
        "  pool_size: 20",
        "LOG_LEVEL=debug",
        "FEATURE_FLAGS=search,export,beta-dashboard",
        "\"version\": \"2.14.3\",",
        "\"resolved\": \"https://registry.npmjs.org/lodash/-/lodash-4.17.21.tgz\",",
        "\"integrity\": \"sha512-v2kDEe57lecTulaDIuNTPy3Ry4gLGJ6Z1O3vE1krgXZNrsQ+LFTGHVxVjcXPs17LhbZVGedAJv8XZ1tvj5FvSg==\",",
    };
    const QStringList prose{
        "The quick brown fox jumps over the lazy dog while the build finishes.",
        "Please review the changes in the settings page before the release on Friday.",
        "We moved the export button to the toolbar so it is easier to find.",
        "Remember to rotate credentials after the incident review.",
    };
    const QList<QStringList> kinds{code, logs, config, prose};
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> secretEvery(0, 49);
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        if (secretEvery(rng) == 0) {
            switch (i % 5) {
            case 0: lines << "export GITHUB_TOKEN=ghp_" + randomToken(rng, 36); break;
            case 1: lines << "OPENAI_API_KEY=sk-proj-" + randomToken(rng, 48); break;
            case 2: lines << "  password: " + randomToken(rng, 14); break;
            case 3: lines << "Authorization: Bearer " + randomToken(rng, 40); break;
            default: lines << "DATABASE_URL=postgres://app:" + randomToken(rng, 16) + "@db:5432/app"; break;
            }
            continue;
        }
        const QStringList& pool = kinds[kind(rng)];
        lines << pool[std::uniform_int_distribution<int>(0, int(pool.size()) - 1)(rng)];
    }
    return lines;
}

QList<OCRLine> placed(const QStringList& texts, double top)
{
    QList<OCRLine> lines;
    double y = top;
    for (const QString& t : texts) {
        OCRLine l;
        l.raw = t;
        l.rect = QRectF(20, y, 8.0 * double(t.size()), 16);
        l.confidence = 0.9f;
        lines << l;
        y += 18;
    }
    return lines;
}

QList<OCRLine> imageLines()
{
    QStringList texts = busyScreen(400 - 30 - 4);
    std::mt19937 rng(7);
    // Two values wrapped over two lines each.
    texts.insert(40, "set HF=hf_" + randomToken(rng, 22));
    texts.insert(41, randomToken(rng, 12));
    texts.insert(200, "slack xoxb-1234567890-");
    texts.insert(201, randomToken(rng, 24));
    // A key block of 30 lines.
    QStringList block{"-----BEGIN OPENSSH PRIVATE KEY-----"};
    for (int i = 0; i < 28; ++i)
        block << randomToken(rng, 70);
    block << "-----END OPENSSH PRIVATE KEY-----";
    for (int i = 0; i < block.size(); ++i)
        texts.insert(300 + i, block[i]);
    return placed(texts, 10);
}

QStringList hostileLines()
{
    QStringList lines;
    for (QChar c : {u'-', u'a', u'=', u'@', u'&'})
        lines << QString(2000, c);
    lines << QString(2000, QChar(0));
    QString marks = "a";
    for (int i = 0; i < 1999; ++i)
        marks += QChar(0x0301);
    lines << marks;
    lines << "password=" + QString(591, u'x');
    return lines;
}

void BM_TablesFirstBuild(benchmark::State& state)
{
    for (auto _ : state) {
        const SecretPatterns::Tables tables = SecretPatterns::build();
        benchmark::DoNotOptimize(tables.prefixed.size());
    }
}
BENCHMARK(BM_TablesFirstBuild)->Unit(benchmark::kMillisecond);

void BM_HitsBusyScreen(benchmark::State& state)
{
    const QStringList lines = busyScreen(2000);
    SecretPatterns::all(); // built once per process, not part of a scan
    qsizetype found = 0;
    for (auto _ : state) {
        found = 0;
        for (const QString& line : lines)
            found += SecretScanner::hits(line).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["hits"] = double(found);
}
BENCHMARK(BM_HitsBusyScreen)->Unit(benchmark::kMillisecond);

void BM_FindingsImage(benchmark::State& state)
{
    const QList<OCRLine> lines = imageLines();
    SecretPatterns::all();
    qsizetype found = 0;
    for (auto _ : state) {
        found = SecretScanner::findings(lines, QSize(1600, 7300)).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["findings"] = double(found);
}
BENCHMARK(BM_FindingsImage)->Unit(benchmark::kMillisecond);

void BM_HitsHostileLines(benchmark::State& state)
{
    const QStringList lines = hostileLines();
    SecretPatterns::all();
    for (auto _ : state)
        for (const QString& line : lines)
            benchmark::DoNotOptimize(SecretScanner::hits(line).size());
}
BENCHMARK(BM_HitsHostileLines)->Unit(benchmark::kMillisecond);

} // namespace
