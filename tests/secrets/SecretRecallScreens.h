#pragma once

// Screen-like pictures with fake secrets in the published shapes of real
// credentials and harmless look-alikes beside them, and the measure of how
// many of each the whole chain (recognition, findings, painting) covers.
// Shared by the recall test and the recall benchmark.

#include "platform/TextReader.h"
#include "secrets/Redactor.h"
#include "secrets/SecretScanner.h"

#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <random>

namespace tolvan::test {

// One value drawn on a screen: a secret to be hidden or a harmless value to
// be left alone, with the extent of its ink on every line it covers.
struct Planted {
    QString text;
    bool secret = false;
    QList<QRectF> boxes;
};

struct RecallScreen {
    QString name;
    QImage image;
    QList<Planted> planted;
};

struct RecallStyle {
    QString family;
    int pixelSize = 13;
    bool dark = false;
};

// Lines of a document. Values are marked inline: "\x01" opens a secret,
// "\x02" a harmless value, "\x03" closes either; a secret still open at the
// end of a line continues on the next (a value wrapped over two lines).
using Document = QStringList;

class FakeValues {
public:
    explicit FakeValues(unsigned seed)
        : m_random(seed)
    {
    }
    QString from(const char* alphabet, int n)
    {
        const QString chars = QString::fromLatin1(alphabet);
        std::uniform_int_distribution<int> pick(0, int(chars.size()) - 1);
        QString out;
        for (int i = 0; i < n; ++i)
            out += chars[pick(m_random)];
        return out;
    }
    QString alnum(int n) { return from("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", n); }
    QString upperDigits(int n) { return from("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", n); }
    QString hex(int n) { return from("0123456789abcdef", n); }
    QString digits(int n) { return from("0123456789", n); }
    QString base64(int n) { return from("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", n); }
    QString base64url(int n) { return from("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", n); }
    QString uuid() { return hex(8) + "-" + hex(4) + "-4" + hex(3) + "-a" + hex(3) + "-" + hex(12); }
    QString password()
    {
        return from("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789", 10) + from("!#%*", 1) + digits(3);
    }
    QString slack() { return "xoxb-" + digits(12) + "-" + digits(13) + "-" + alnum(24); }
    QString jwt()
    {
        return "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOi" + base64url(30) + "." + base64url(43);
    }

private:
    std::mt19937 m_random;
};

inline QString secret(const QString& s)
{
    return "\x01" + s + "\x03";
}

inline QString harmless(const QString& s)
{
    return "\x02" + s + "\x03";
}

// The documents, each drawn with fresh values from `v`.
inline QList<std::pair<QString, Document>> recallDocuments(FakeValues& v)
{
    QList<std::pair<QString, Document>> docs;
    docs.append({"env", {
        "# production settings, do not commit",
        "NODE_ENV=production",
        "APP_URL=https://app.example.com",
        "DATABASE_URL=postgres://app_user:" + secret(v.password()) + "@db.internal:5432/app",
        "REDIS_URL=redis://cache.internal:6379/0",
        "AWS_ACCESS_KEY_ID=" + secret("AKIA" + v.upperDigits(16)),
        "AWS_SECRET_ACCESS_KEY=" + secret(v.base64(40)),
        "AWS_REGION=eu-central-1",
        "STRIPE_SECRET_KEY=" + secret("sk_live_" + v.alnum(24)),
        "GITHUB_TOKEN=" + secret("ghp_" + v.alnum(36)),
        "SLACK_BOT_TOKEN=" + secret(v.slack()),
        "OPENAI_API_KEY=" + secret("sk-proj-" + v.base64url(48)),
        "SESSION_SECRET=" + secret(v.alnum(32)),
        "DB_PASSWORD=" + harmless("${VAULT_DB_PASSWORD}"),
        "RELEASE_SHA=" + harmless(v.hex(40)),
        "INSTANCE_ID=" + harmless(v.uuid()),
        "SENTRY_RELEASE=" + harmless("api@" + v.hex(12)),
    }});
    docs.append({"code", {
        "import Stripe from 'stripe';",
        "",
        "const stripe = new Stripe('" + secret("sk_live_" + v.alnum(24)) + "');",
        "const headers = {",
        "  Authorization: 'Bearer " + secret(v.base64url(40)) + "',",
        "  'X-Request-Id': '" + harmless(v.uuid()) + "',",
        "};",
        "const dbPassword = process.env." + harmless("DB_PASSWORD") + ";",
        "const firebase = { apiKey: \"" + secret("AIza" + v.base64url(35)) + "\", projectId: \"demo-app\" };",
        "const session = \"" + secret(v.jwt()) + "\";",
        "export const COMMIT = \"" + harmless(v.hex(40)) + "\";",
        "export const ANALYTICS_ID = \"" + harmless("G-" + v.upperDigits(10)) + "\";",
        "client_secret = \"" + secret(v.alnum(28)) + "\"",
        "password = \"" + harmless("${DB_PASSWORD}") + "\"",
    }});
    docs.append({"log", {
        "09:14:03.120 INFO  http: GET /api/v1/users/" + harmless(v.uuid()) + " 200 12ms",
        "09:14:03.342 DEBUG auth: using token " + secret("ghp_" + v.alnum(36)),
        "09:14:04.001 INFO  deploy: commit " + harmless(v.hex(40)) + " built",
        "09:14:04.512 WARN  db: retry postgres://svc:" + secret(v.password()) + "@10.0.3.17:5432/orders",
        "09:14:05.007 DEBUG http: Authorization: Bearer " + secret(v.jwt()),
        "09:14:05.100 INFO  cache: set user:" + harmless(v.uuid()) + " ttl=3600",
        "09:14:06.230 INFO  slack: posted with " + secret(v.slack()),
        "09:14:06.900 INFO  build: image sha256:" + harmless(v.hex(64)),
    }});
    const QString wrapped = v.slack();
    docs.append({"terminal", {
        "$ export AWS_SECRET_ACCESS_KEY=" + secret(v.base64(40)),
        "$ git log --oneline -3",
        harmless(v.hex(7)) + " Fix login redirect",
        harmless(v.hex(7)) + " Bump dependencies",
        "$ curl -H \"Authorization: token " + secret("ghp_" + v.alnum(36)) + "\" https://api.github.com/user",
        "$ echo $STRIPE_KEY",
        secret("sk_live_" + v.alnum(24)),
        "$ docker inspect --format '{{.Id}}' api",
        "sha256:" + harmless(v.hex(64)),
        "$ export SLACK_TOKEN=" + QString("\x01") + wrapped.left(22),
        wrapped.mid(22) + "\x03",
        "$ uuidgen",
        harmless(v.uuid()),
    }});
    docs.append({"key", {
        "$ cat deploy/id_rsa",
        "-----BEGIN RSA PRIVATE KEY-----",
        "\x01" "MIIEowIBAAKCAQEA" + v.base64(48),
        v.base64(64),
        v.base64(64),
        v.base64(36) + "\x03",
        "-----END RSA PRIVATE KEY-----",
        "$ ssh-keygen -lf deploy/id_rsa.pub",
        "2048 SHA256:" + harmless(v.base64(43)) + " deploy@ci (RSA)",
    }});
    return docs;
}

// Whether `family` is installed (not replaced by another font); the
// matched name may carry its foundry ("Nimbus Sans [urw]").
inline bool hasFont(const QString& family)
{
    QFont font(family);
    return QFontInfo(font).family().startsWith(family, Qt::CaseInsensitive);
}

inline RecallScreen drawDocument(const QString& name, const Document& doc, const RecallStyle& style)
{
    RecallScreen screen;
    screen.name = name;
    QFont font(style.family);
    font.setPixelSize(style.pixelSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    const QFontMetricsF m(font);
    const double lineHeight = std::ceil(m.height() * 1.35);
    const double margin = 2 * style.pixelSize;

    struct Piece {
        QString text;
        int kind; // 0 plain, 1 secret, 2 harmless
    };
    QList<QList<Piece>> lines;
    int open = 0;
    for (const QString& source : doc) {
        QList<Piece> pieces{{QString(), open}};
        for (QChar c : source) {
            if (c == u'\x01' || c == u'\x02') {
                open = c == u'\x01' ? 1 : 2;
                pieces.append({QString(), open});
            } else if (c == u'\x03') {
                open = 0;
                pieces.append({QString(), 0});
            } else {
                pieces.last().text += c;
            }
        }
        lines.append(pieces);
    }
    double widest = 0;
    for (const auto& pieces : lines) {
        QString text;
        for (const Piece& p : pieces)
            text += p.text;
        widest = std::max(widest, m.horizontalAdvance(text));
    }
    const QSize size(int(widest + 2 * margin), int(lines.size() * lineHeight + 2 * margin));
    screen.image = QImage(size, QImage::Format_RGB32);
    const QColor background = style.dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
    const QColor text = style.dark ? QColor(212, 212, 212) : QColor(36, 41, 46);
    // Values in a string colour, as an editor shows them.
    const QColor value = style.dark ? QColor(206, 145, 120) : QColor(163, 21, 21);
    screen.image.fill(background);
    QPainter p(&screen.image);
    p.setFont(font);
    qsizetype current = -1; // the value a piece continues
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double baseline = margin + i * lineHeight + m.ascent();
        QString drawn;
        for (const Piece& piece : lines[i]) {
            if (piece.text.isEmpty())
                continue;
            const double x0 = margin + m.horizontalAdvance(drawn);
            p.setPen(piece.kind ? value : text);
            p.drawText(QPointF(x0, baseline), piece.text);
            drawn += piece.text;
            if (piece.kind == 0) {
                current = -1;
                continue;
            }
            // The drawn extent is the ink: the font's line box would count
            // the blank above capitals and below the baseline.
            const QRectF box = m.tightBoundingRect(piece.text).translated(x0, baseline);
            // A piece that opens its line continues a value left open above.
            const bool continues = current >= 0 && drawn == piece.text;
            if (!continues) {
                screen.planted.append(Planted{{}, piece.kind == 1, {}});
                current = screen.planted.size() - 1;
            }
            screen.planted[current].text += piece.text;
            screen.planted[current].boxes.append(box);
        }
        // A value closed at the line's end ends there.
        if (!lines[i].isEmpty() && lines[i].last().kind == 0)
            current = -1;
    }
    return screen;
}

struct RecallCount {
    int secrets = 0;
    int hidden = 0;
    int harmless = 0;
    int painted = 0;
    QStringList missed;
    QStringList wronglyPainted;
    // The read failed: nothing was checked.
    int unread = 0;

    RecallCount& operator+=(const RecallCount& o)
    {
        secrets += o.secrets;
        hidden += o.hidden;
        harmless += o.harmless;
        painted += o.painted;
        missed += o.missed;
        wronglyPainted += o.wronglyPainted;
        unread += o.unread;
        return *this;
    }
    double recall() const { return secrets ? double(hidden) / secrets : 1.0; }
    double falsePaint() const { return harmless ? double(painted) / harmless : 0.0; }
};

// A secret counts as hidden when at least this share of its drawn extent
// is painted; a harmless value as wrongly painted above the second share.
constexpr double hiddenShare = 0.8;
constexpr double paintedShare = 0.2;

inline double paintedFraction(const QImage& painted, const QList<QRectF>& boxes)
{
    qint64 all = 0;
    qint64 black = 0;
    for (const QRectF& box : boxes) {
        const QRect pixels = box.toAlignedRect().intersected(painted.rect());
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                ++all;
                if (painted.pixel(x, y) == qRgb(0, 0, 0))
                    ++black;
            }
    }
    return all ? double(black) / double(all) : 0.0;
}

// Reads the screen, finds its secrets, paints them all, and counts.
inline RecallCount measureRecall(const RecallScreen& screen, TextReader& reader)
{
    RecallCount count;
    const SecretScanner::Reading lines = SecretScanner::recognize(screen.image, {QStringLiteral("en-US")}, reader);
    QImage painted = screen.image;
    if (lines) {
        QList<QRectF> rects;
        for (const SecretFinding& f : SecretScanner::findings(*lines, screen.image.size()))
            rects << f.rect;
        if (const auto image = Redactor::paint(screen.image, rects))
            painted = image->convertToFormat(QImage::Format_RGB32);
    } else {
        count.unread = 1;
    }
    // What was read where a value was drawn, for the report of a miss.
    const auto readThere = [&](const Planted& planted) {
        QString read;
        if (lines && !planted.boxes.isEmpty())
            for (const OCRLine& line : *lines)
                if (line.rect.intersects(planted.boxes.first()))
                    read += QStringLiteral(" [%1]").arg(line.raw);
        return read;
    };
    for (const Planted& planted : screen.planted) {
        const double share = paintedFraction(painted, planted.boxes);
        if (planted.secret) {
            ++count.secrets;
            if (share >= hiddenShare)
                ++count.hidden;
            else
                count.missed << screen.name + ": " + planted.text + " read" + readThere(planted);
        } else {
            ++count.harmless;
            if (share > paintedShare) {
                ++count.painted;
                count.wronglyPainted << screen.name + ": " + planted.text + " read" + readThere(planted);
            }
        }
    }
    return count;
}

} // namespace tolvan::test
