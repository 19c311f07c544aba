#pragma once

// Screen-like pictures with fake secrets in the published shapes of real
// credentials and harmless look-alikes beside them, and the measure of how
// many of each the whole chain (recognition, findings, painting) covers.
// Shared by the recall test and the recall benchmark.

#include "platform/TextReader.h"
#include "secrets/Redactor.h"
#include "secrets/SecretScanner.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QHashFunctions>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>

namespace tolvan::test {

// One value drawn on a screen: a secret to be hidden or a harmless value to
// be left alone, with the extent of its ink on every line it covers.
struct Planted {
    QString text;
    bool secret = false;
    // A harmless value shaped like a secret's stand-in: an example key, a
    // masked or "replace me" value. Counted apart from the other harmless.
    bool placeholder = false;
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
// "\x02" a harmless value, "\x04" a placeholder, "\x03" closes any; a
// secret still open at the end of a line continues on the next (a value
// wrapped over two lines).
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
    QString bech32Upper(int n) { return from("QPZRY9X8GF2TVDW0S3JN54KHCE6MUA7L", n); }
    QString bech32Lower(int n) { return from("qpzry9x8gf2tvdw0s3jn54khce6mua7l", n); }
    QString base58(int n) { return from("123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz", n); }
    QString djangoKey()
    {
        return "django-insecure-" + from("abcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*(-_=+)", 50);
    }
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

inline QString placeholder(const QString& s)
{
    return "\x04" + s + "\x03";
}

// A value wrapped over lines: `pieces` are the lengths of every line but the
// last; the secret stays open across the line ends.
inline QStringList wrappedSecret(const QString& opening, const QString& value, std::initializer_list<int> pieces)
{
    QStringList lines;
    qsizetype at = 0;
    QString line = opening + "\x01";
    for (const int n : pieces) {
        lines << line + value.mid(at, n);
        at += n;
        line.clear();
    }
    lines << value.mid(at) + "\x03";
    return lines;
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

// The shapes the documents above lack: Wi-Fi and Ansible passwords, cloud
// connection strings, XML settings, secrets in table columns, PGP and age
// keys, framework keys, values wrapped with a short last piece, stand-ins
// that must stay readable, and public hashes, pins, ids and key bodies.
inline QList<std::pair<QString, Document>> widenedDocuments(FakeValues& v)
{
    QList<std::pair<QString, Document>> docs;
    docs.append({"wifi", {
        "# /etc/hostapd/hostapd.conf",
        "interface=wlan0",
        "ssid=" + harmless("CafeGuest"),
        "wpa=2",
        "wpa_passphrase=" + secret(v.password()),
        "wpa_key_mgmt=" + harmless("WPA-PSK"),
        "# /etc/wpa_supplicant/wpa_supplicant.conf",
        "network={",
        "    ssid=\"HomeNet-5G\"",
        "    psk=\"" + secret(v.password()) + "\"",
        "    key_mgmt=" + harmless("WPA-PSK"),
        "}",
        "[wifi-security]",
        "key-mgmt=wpa-psk",
        "psk=" + secret(v.password()),
        "bssid=" + harmless("3c:84:6a:" + v.hex(2) + ":" + v.hex(2) + ":" + v.hex(2)),
    }});
    docs.append({"ansible", {
        "# group_vars/production.yml",
        "ansible_user: deploy",
        "ansible_become_pass: " + secret(v.password()),
        "ansible_ssh_pass: \"" + secret(v.password()) + "\"",
        "become_pass: " + secret(v.password()),
        "ansible_become_method: " + harmless("sudo"),
        "db_pass: '" + secret(v.password()) + "'",
        "ansible_password: \"" + placeholder("{{ vault_ansible_password }}") + "\"",
        "bypass_proxy: " + harmless("true"),
        "compass_region: " + harmless("eu-west-1"),
    }});
    docs.append({"azure", {
        "AZURE_STORAGE_ACCOUNT=prodassets",
        "AZURE_STORAGE_CONNECTION_STRING=\"DefaultEndpointsProtocol=https;",
        "AccountName=prodassets;AccountKey=" + secret(v.base64(86) + "==") + ";",
        "EndpointSuffix=core.windows.net\"",
        "conn = \"Endpoint=sb://orders.servicebus.windows.net/;SharedAccessKeyName=RootManageSharedAccessKey;\"",
        "conn += \"SharedAccessKey=" + secret(v.base64(43) + "=") + "\"",
        "blob = \"https://prodassets.blob.core.windows.net/\"",
        "account_id = \"" + harmless(v.uuid()) + "\"",
    }});
    docs.append({"dotnet", {
        "<appSettings>",
        "  <add key=\"ApiBaseUrl\" value=\"https://api.example.com\" />",
        "  <add key=\"SmtpPassword\" value=\"" + secret(v.password()) + "\" />",
        "  <add key=\"StorageAccountKey\" value=\"" + secret(v.base64(40)) + "\" />",
        "  <add key=\"PasswordMinLength\" value=\"" + harmless("12") + "\" />",
        "  <add key=\"BuildId\" value=\"" + harmless(v.hex(12)) + "\" />",
        "</appSettings>",
        "<connectionStrings>",
        "  <add name=\"Main\" connectionString=\"Server=db01;Database=Shop;User Id=shop;Password=" + secret(v.password())
            + ";\" />",
        "</connectionStrings>",
    }});
    docs.append({"table", {
        "| Service  | Login    | Password         |",
        "|----------|----------|------------------|",
        "| grafana  | " + harmless("admin") + "    | " + secret(v.password()) + "   |",
        "| postgres | " + harmless("app_rw") + "   | " + secret(v.password()) + "   |",
        "| build    | " + harmless("ci-bot") + "   | " + secret(v.password()) + "   |",
        "",
        " id | username | api_token",
        "----+----------+------------------",
        "  1 | " + harmless("alice") + "    | " + secret(v.alnum(20)),
        "  2 | " + harmless("bob") + "      | " + secret(v.alnum(20)),
    }});
    docs.append({"pgp", {
        "$ gpg --export-secret-keys --armor " + harmless(v.hex(16).toUpper()),
        "-----BEGIN PGP PRIVATE KEY BLOCK-----",
        "",
        "\x01" "lQVYBG" + v.base64(58),
        v.base64(64),
        v.base64(40) + "\x03",
        "=" + v.base64(4),
        "-----END PGP PRIVATE KEY BLOCK-----",
        "$ cat ~/.config/sops/age/keys.txt",
        "# public key: " + harmless("age1" + v.bech32Lower(58)),
        secret("AGE-SECRET-KEY-1" + v.bech32Upper(58)),
    }});
    docs.append({"django", {
        "# settings.py",
        "DEBUG = False",
        "SECRET_KEY = '" + secret(v.djangoKey()) + "'",
        "ALLOWED_HOSTS = ['shop.example.com']",
        "STATIC_URL = '/static/'",
        "CSRF_COOKIE_NAME = '" + harmless("csrftoken") + "'",
    }});
    QStringList wrap{"$ cat .env"};
    wrap << wrappedSecret("GITHUB_TOKEN=", "ghp_" + v.alnum(36), {36});
    wrap << wrappedSecret("AWS_SECRET_ACCESS_KEY=", v.base64(40), {34});
    wrap << wrappedSecret("OPENAI_API_KEY=", "sk-proj-" + v.base64url(120), {40, 60});
    wrap << wrappedSecret("SLACK_TOKEN=", v.slack(), {40});
    wrap << "$ echo done";
    docs.append({"wrap", wrap});
    docs.append({"conn", {
        "DATABASE_URL=postgresql://app:" + secret(v.password()) + "@db.internal:5432/app",
        "MONGO_URI=mongodb+srv://svc:" + secret(v.password()) + "@cluster0.mongodb.net/orders",
        "AMQP_URL=amqp://worker:" + secret(v.password()) + "@mq.internal:5672/",
        "CACHE_URL=redis://:" + secret(v.password()) + "@cache.internal:6379/0",
        "DOCS_URL=https://docs.example.com/" + harmless("getting-started"),
    }});
    docs.append({"placeholders", {
        "# .env.example: copy to .env and fill in",
        "OPENAI_API_KEY=" + placeholder("sk-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"),
        "AWS_ACCESS_KEY_ID=" + placeholder("AKIAIOSFODNN7EXAMPLE"),
        "AWS_SECRET_ACCESS_KEY=" + placeholder("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"),
        "API_TOKEN=" + placeholder("replace-me-with-a-real-token"),
        "DB_PASSWORD=" + placeholder("changeme"),
        "GITHUB_TOKEN=" + placeholder("<your-token>"),
        "STRIPE_SECRET_KEY=" + placeholder("sk_live_\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"),
        "SMTP_PASSWORD=" + placeholder("****************"),
        "Authorization: Bearer " + placeholder("<your-access-token>"),
        "const client = new OpenAI({ apiKey: \"" + placeholder("sk-...your-key-here") + "\" });",
    }});
    docs.append({"public", {
        "golang.org/x/net v0.23.0 h1:" + harmless(v.base64(43) + "="),
        "golang.org/x/net v0.23.0/go.mod h1:" + harmless(v.base64(43) + "="),
        "Public-Key-Pins: pin-sha256=\"" + harmless(v.base64(43) + "=") + "\"; max-age=5184000",
        "added " + harmless("Qm" + v.base58(44)) + " photo.jpg",
        "ipfs://" + harmless("bafybei" + v.bech32Lower(52)),
        "commit " + harmless(v.hex(40)) + " (HEAD -> main)",
        "ssh-ed25519 " + harmless("AAAAC3NzaC1lZDI1NTE5AAAAI" + v.base64(43)) + " dev@laptop",
        "-----BEGIN PUBLIC KEY-----",
        harmless("MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA" + v.base64(20)),
        harmless(v.base64(64)),
        harmless(v.base64(58) + "IDAQAB"),
        "-----END PUBLIC KEY-----",
        "-----BEGIN CERTIFICATE-----",
        harmless("MIIDdzCCAl+gAwIBAgIE" + v.base64(44)),
        harmless(v.base64(64)),
        "-----END CERTIFICATE-----",
    }});
    return docs;
}

// Whether a screen belongs to the held-out half: chosen by a fixed seed
// from the screen's name, so every run splits the set the same way and the
// rules are never tuned on the half the figures are reported for. FNV-1a
// over the name's UTF-16 units: qHash mixes a per-process seed into string
// hashes, which would draw a new half on every run.
inline bool heldOut(const QString& screenName)
{
    std::uint64_t h = 14695981039346656037ull ^ 20261213u;
    for (const QChar c : screenName) {
        h ^= c.unicode();
        h *= 1099511628211ull;
    }
    return (h >> 29) & 1;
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
        int kind; // 0 plain, 1 secret, 2 harmless, 4 placeholder
    };
    QList<QList<Piece>> lines;
    int open = 0;
    for (const QString& source : doc) {
        QList<Piece> pieces{{QString(), open}};
        for (QChar c : source) {
            if (c == u'\x01' || c == u'\x02' || c == u'\x04') {
                open = c.unicode();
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
                screen.planted.append(Planted{{}, piece.kind == 1, piece.kind == 4, {}});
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

// The terminal's screens: documents shown by a real terminal (xterm, 100
// columns, long lines wrapped by the terminal, 4 pixels of border) and kept
// as grey pictures, made by bench/fixtures/terminal/make-fixtures. The
// values' places follow from the terminal's character grid; their boxes are
// the ink inside those cells.
constexpr int terminalColumns = 100;
constexpr int terminalBorder = 4;

inline QStringList terminalDocuments(const QString& dir)
{
    QStringList names;
    for (const QString& file : QDir(dir).entryList({QStringLiteral("*.marked")}, QDir::Files, QDir::Name))
        names << file.chopped(7);
    return names;
}

inline std::optional<RecallScreen> terminalScreen(const QString& dir, const QString& document, int scale, bool dark)
{
    QFile file(QDir(dir).filePath(document + QStringLiteral(".marked")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString marked = QString::fromUtf8(file.readAll());
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    QImage image(QDir(dir).filePath(QStringLiteral("%1.%2.%3.png").arg(document).arg(scale).arg(theme)));
    if (image.isNull())
        return std::nullopt;
    image = image.convertToFormat(QImage::Format_RGB32);

    QString plain;
    for (QChar c : marked)
        if (c.unicode() > 4)
            plain += c;
    int rows = 0;
    for (const QString& line : plain.split(u'\n'))
        rows += std::max<int>(1, int((line.size() + terminalColumns - 1) / terminalColumns));
    const double cellWidth = double(image.width() - 2 * terminalBorder) / terminalColumns;
    const double cellHeight = double(image.height() - 2 * terminalBorder) / rows;
    const QRgb background = image.pixel(0, 0);
    // The ink of a run of cells: pixels well apart from the background.
    const auto ink = [&](const QRect& cells) {
        QRect box;
        for (int y = cells.top(); y <= cells.bottom(); ++y)
            for (int x = cells.left(); x <= cells.right(); ++x)
                if (std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 60)
                    box |= QRect(x, y, 1, 1);
        return box;
    };

    RecallScreen screen;
    screen.name = QStringLiteral("xterm %1 %2% %3").arg(document).arg(scale).arg(theme);
    screen.image = image;
    int row = 0;
    int column = 0;
    int open = 0;
    qsizetype current = -1;
    int currentRow = -1;
    QRect run; // the cells of the current value on the current row
    const auto closeRun = [&] {
        if (current >= 0 && !run.isNull()) {
            const QRect box = ink(run.intersected(image.rect()));
            if (!box.isNull())
                screen.planted[current].boxes << QRectF(box);
        }
        run = QRect();
    };
    for (QChar c : marked) {
        const char16_t u = c.unicode();
        if (u == 1 || u == 2 || u == 4) {
            open = u;
            screen.planted.append(Planted{{}, u == 1, u == 4, {}});
            current = screen.planted.size() - 1;
            currentRow = row;
            continue;
        }
        if (u == 3) {
            closeRun();
            open = 0;
            current = -1;
            continue;
        }
        if (u == u'\n') {
            row += 1;
            column = 0;
            continue;
        }
        if (column == terminalColumns) {
            row += 1;
            column = 0;
        }
        if (open) {
            if (row != currentRow) {
                closeRun();
                currentRow = row;
            }
            screen.planted[current].text += c;
            run |= QRect(int(terminalBorder + column * cellWidth), int(terminalBorder + row * cellHeight),
                         int(std::ceil(cellWidth)), int(std::ceil(cellHeight)));
        }
        ++column;
    }
    closeRun();
    return screen;
}

struct RecallCount {
    int secrets = 0;
    int hidden = 0;
    int harmless = 0;
    int painted = 0;
    int placeholders = 0;
    int placeholdersPainted = 0;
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
        placeholders += o.placeholders;
        placeholdersPainted += o.placeholdersPainted;
        missed += o.missed;
        wronglyPainted += o.wronglyPainted;
        unread += o.unread;
        return *this;
    }
    double recall() const { return secrets ? double(hidden) / secrets : 1.0; }
    double falsePaint() const { return harmless ? double(painted) / harmless : 0.0; }
    double placeholderPaint() const { return placeholders ? double(placeholdersPainted) / placeholders : 0.0; }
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
    // Nothing covered until the findings say so.
    QImage painted(screen.image.size(), QImage::Format_RGB32);
    painted.fill(Qt::white);
    if (lines) {
        QList<QRectF> rects;
        const QString only = qEnvironmentVariable("TOLVAN_RECALL_LINES");
        const bool listed = !only.isEmpty() && screen.name.startsWith(only);
        for (const SecretFinding& f : SecretScanner::findings(*lines, screen.image.size())) {
            rects << f.rect;
            if (listed)
                std::fprintf(stderr, "found   %s: %.0f,%.0f %.0f×%.0f %s [%s]\n", qPrintable(screen.name), f.rect.x(),
                             f.rect.y(), f.rect.width(), f.rect.height(), qPrintable(f.label), qPrintable(f.text));
        }
        // The cover is measured on a white sheet painted with the same
        // rectangles: on a black background the painted screen itself
        // would show every value as covered.
        QImage sheet(screen.image.size(), QImage::Format_RGB32);
        sheet.fill(Qt::white);
        if (Redactor::paint(screen.image, rects))
            if (const auto image = Redactor::paint(sheet, rects))
                painted = image->convertToFormat(QImage::Format_RGB32);
    } else {
        count.unread = 1;
    }
    // TOLVAN_RECALL_LINES=<start of a screen's name> lists every line read
    // and every finding on the screens it names, to see why a value was
    // missed or painted.
    if (const QString only = qEnvironmentVariable("TOLVAN_RECALL_LINES"); lines && !only.isEmpty()
        && screen.name.startsWith(only)) {
        for (const OCRLine& l : *lines)
            std::fprintf(stderr, "line    %s: %.0f,%.0f %.0f×%.0f [%s]\n", qPrintable(screen.name), l.rect.x(),
                         l.rect.y(), l.rect.width(), l.rect.height(), qPrintable(l.raw));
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
        } else if (planted.placeholder) {
            ++count.placeholders;
            if (share > paintedShare) {
                ++count.placeholdersPainted;
                count.wronglyPainted << screen.name + ": stand-in " + planted.text + " read" + readThere(planted);
            }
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
