#include "secrets/SecretScanner.h"
#include "secrets/TokenBody.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tolvan;
using Kind = SecretFinding::Kind;
using SecretScanner::Hit;
using tolvan::test::body;

namespace {

struct TokenCase {
    const char* label;
    Kind kind;
    const char* token;
};

QString hex(int n)
{
    static const QString digits = "0123456789abcdef";
    QString out;
    for (int i = 0; i < n; ++i)
        out += digits[(i * 7 + i / 3) % 16];
    return out;
}

using Described = std::vector<std::string>;

std::string expectHit(const QString& label, Kind kind, qsizetype start, qsizetype length)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(label, SecretFinding::toString(kind))
        .arg(start)
        .arg(length)
        .toStdString();
}

// The hits of `text` as "label|kind|start|length", for readable failures.
Described described(const QString& text)
{
    Described out;
    for (const Hit& h : SecretScanner::hits(text))
        out.push_back(expectHit(h.label, h.kind, h.range.start, h.range.length));
    return out;
}

} // namespace

TEST(SecretScanner, EveryVendorPrefixFindsItsToken)
{
    // label, kind, prefixes (space-separated), body
    struct Entry {
        const char* label;
        Kind kind;
        const char* prefixes;
        QString body;
    };
    const QList<Entry> entries{
        {"Anthropic API key", Kind::apiKey, "sk-ant-", "api03-" + body(40)},
        {"OpenAI API key", Kind::apiKey, "sk-proj- sk-svcacct- sk-admin- sk-None-", body(48)},
        {"OpenAI API key", Kind::apiKey, "sk-", body(48)},
        {"OpenRouter API key", Kind::apiKey, "sk-or-v1-", hex(64)},
        {"Google API key", Kind::apiKey, "AIza", "Sy" + body(33)},
        {"Google AI Studio key", Kind::apiKey, "AQ.Ab", "8R" + body(40)},
        {"Google OAuth client secret", Kind::token, "GOCSPX-", body(28)},
        {"Google OAuth token", Kind::token, "ya29.", "a0" + body(60)},
        {"Hugging Face token", Kind::token, "hf_", body(34)},
        {"Groq API key", Kind::apiKey, "gsk_", body(52)},
        {"Replicate token", Kind::token, "r8_", body(37)},
        {"xAI API key", Kind::apiKey, "xai-", body(80)},
        {"Perplexity API key", Kind::apiKey, "pplx-", body(48)},
        {"GitHub token", Kind::token, "ghp_ gho_ ghu_ ghs_ ghr_", body(36)},
        {"GitHub token", Kind::token, "github_pat_", "11A" + body(19) + "_" + body(59, 3)},
        {"GitLab token", Kind::token, "glpat- gldt- glrt- glptt- glft- glsoat-", body(20)},
        {"npm token", Kind::token, "npm_", body(36)},
        {"Docker token", Kind::token, "dckr_pat_ dckr_oat_", body(27)},
        {"PyPI token", Kind::token, "pypi-AgEIcHlwaS5vcmc", "CJG" + body(60)},
        {"AWS access key", Kind::apiKey, "AKIA ASIA ABIA ACCA", "IOSFODNN7EXAMPL2"},
        {"Supabase token", Kind::token, "sbp_", hex(40)},
        {"Supabase secret key", Kind::apiKey, "sb_secret_", body(31)},
        {"Vercel token", Kind::token, "vcp_ vci_ vca_ vcr_ vck_ vcs_", body(56)},
        {"Vercel Blob token", Kind::token, "vercel_blob_rw_", body(16) + "_" + body(30, 5)},
        {"Netlify token", Kind::token, "nfp_ nfo_ nfb_ nfu_ nfc_", body(36)},
        {"Cloudflare token", Kind::token, "cfat_ cfut_ cfk_", body(44)},
        {"DigitalOcean token", Kind::token, "dop_v1_ doo_v1_ dor_v1_", hex(64)},
        {"Sentry token", Kind::token, "sntrys_ sntryu_", "eyJpYXQiOjE3" + body(50)},
        {"PlanetScale token", Kind::token, "pscale_tkn_ pscale_pw_ pscale_oauth_", body(43)},
        {"Stripe key", Kind::apiKey, "sk_live_ sk_test_ rk_live_ rk_test_", "51H" + body(96)},
        {"Stripe webhook secret", Kind::token, "whsec_", body(32)},
        {"Slack token", Kind::token, "xoxb- xoxp- xoxa- xoxr- xoxs- xoxe-", "1234567890-" + body(24)},
        {"Slack app token", Kind::token, "xapp-", "1-A0123ABCDEF-" + body(30)},
        {"SendGrid key", Kind::apiKey, "SG.", body(22) + "." + body(43, 9)},
        {"Brevo API key", Kind::apiKey, "xkeysib-", hex(64) + "-" + body(16)},
        {"Linear API key", Kind::apiKey, "lin_api_", body(40)},
        {"Notion token", Kind::token, "ntn_", body(46)},
        {"PostHog personal key", Kind::apiKey, "phx_", body(47)},
        {"Notion token", Kind::token, "secret_", body(43)},
        {"Airtable token", Kind::token, "pat", body(14) + "." + hex(64)},
        {"Twilio API key", Kind::apiKey, "SK", hex(32)},
        {"Mailgun API key", Kind::apiKey, "key-", hex(32)},
        {"Resend API key", Kind::apiKey, "re_", body(8) + "_" + body(24, 4)},
        {"HashiCorp Vault token", Kind::token, "hvs. hvb. hvr.", "CAES" + body(90)},
        {"Shopify token", Kind::token, "shpat_ shpca_ shppa_ shpss_", hex(32)},
        {"Grafana token", Kind::token, "glsa_", body(32) + "_" + hex(8)},
        {"Postman API key", Kind::apiKey, "PMAK-", hex(24) + "-" + hex(34)},
        {"New Relic API key", Kind::apiKey, "NRAK-", body(27).toUpper()},
        {"Figma token", Kind::token, "figd_", body(40)},
        {"Heroku API key", Kind::apiKey, "HRKU-", "AA" + body(58)},
        {"LangSmith API key", Kind::apiKey, "lsv2_pt_ lsv2_sk_", hex(32) + "_" + hex(10)},
        {"Pinecone API key", Kind::apiKey, "pcsk_", body(6) + "_" + body(60)},
        {"Doppler token", Kind::token, "dp.pt. dp.st. dp.sa. dp.ct.", body(43)},
        {"Square token", Kind::token, "sq0atp- sq0csp-", body(22)},
        {"Neon API key", Kind::apiKey, "napi_", body(64).toLower()},
        {"Pulumi token", Kind::token, "pul-", hex(40)},
        {"Databricks token", Kind::token, "dapi", hex(32)},
        {"Render API key", Kind::apiKey, "rnd_", body(32)},
    };
    int prefixes = 0;
    for (const Entry& e : entries) {
        for (const QString& prefix : QString::fromUtf8(e.prefixes).split(' ')) {
            ++prefixes;
            const QString token = prefix + e.body;
            const QString line = "use " + token + " here";
            EXPECT_EQ(described(line), Described{expectHit(e.label, e.kind, 4, token.size())})
                << token.toStdString();
        }
    }
    EXPECT_EQ(prefixes, 108);
}

// The prefixes of the vendors added beside the first tables, each with what
// only looks like its token: a body too short, of the wrong alphabet, or the
// prefix inside a word.
TEST(SecretScanner, LaterVendorPrefixesLeaveTheirLookAlikes)
{
    const QStringList vendors{"HashiCorp Vault token", "Shopify token",   "Grafana token",     "Postman API key",
                              "New Relic API key",     "Figma token",     "Heroku API key",    "LangSmith API key",
                              "Pinecone API key",      "Doppler token",   "Square token",      "Neon API key",
                              "Pulumi token",          "Databricks token", "Render API key"};
    for (const QString& line : QStringList{
             "see hvs.io for the docs",
             "shpat_" + hex(20) + " is cut short",
             "glsa_" + body(32),
             "PMAK-" + hex(24),
             "NRAK-ABC",
             "figd_short",
             "HRKU-dev",
             "lsv2_pt_" + hex(12),
             "pcsk_demo",
             "dp.pt.short",
             "sq0atp-demo",
             "napi_key",
             "pul-" + QString(40, u'a'),
             "rapidapi" + hex(32),
             "dapi" + QString(32, u'0'),
             "rnd_" + QString(32, u'x'),
         }) {
        for (const Hit& hit : SecretScanner::hits(line))
            EXPECT_FALSE(vendors.contains(hit.label)) << line.toStdString() << ": " << hit.label.toStdString();
    }
}

TEST(SecretScanner, VendorFormatsWithoutAPrefix)
{
    const QList<TokenCase> cases{
        {"JWT", Kind::token,
         "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U"},
        {"Telegram bot token", Kind::token, "123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw"},
        {"Discord bot token", Kind::token, "MTIzNDU2Nzg5MDEyMzQ1Njc4.Gh4kT2.Xk9Qm2Lp7Rt4Vb8Nz3Wc6Yd1Hg5Fs0Ja"},
        {"Slack webhook", Kind::token, "https://hooks.slack.com/services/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"},
        {"Discord webhook", Kind::token,
         "https://discord.com/api/webhooks/123456789012345678/"
         "Xk9Qm2Lp7Rt4Vb8Nz3Wc6Yd1Hg5Fs0Ja_Xk9Qm2Lp7Rt4Vb8Nz3Wc6Yd1Hg5Fs0Ja-abcd"},
        {"private key", Kind::privateKey, "-----BEGIN RSA PRIVATE KEY-----"},
    };
    for (const TokenCase& c : cases) {
        const QString token = QString::fromUtf8(c.token);
        EXPECT_EQ(described("at " + token), Described{expectHit(c.label, c.kind, 3, token.size())}) << c.token;
    }
    // ngrok: the token only, found after the word.
    const QString ngrok = "2Xb8kQpLm4RtYv7NcW1zHs9DfGj_6aTuEo3iKw8VnB5yPqZx";
    const QString line = "ngrok config add-authtoken " + ngrok;
    EXPECT_EQ(described(line), Described{expectHit("ngrok authtoken", Kind::token, 27, ngrok.size())});
}

TEST(SecretScanner, HeaderAndAssignmentRules)
{
    struct Case {
        const char* line;
        const char* label;
        Kind kind;
        const char* value;
    };
    const Case cases[] = {
        {"type Bearer aB3dE5gH7jK9mN1pQ3rS5tV7", "Bearer token", Kind::token, "aB3dE5gH7jK9mN1pQ3rS5tV7"},
        {"Basic dXNlcjpwYXNzd29yZDEyMw==", "Basic credentials", Kind::password, "dXNlcjpwYXNzd29yZDEyMw=="},
        {"Authorization: Token 9f8e7d6c5b4a3928", "Authorization header", Kind::token, "9f8e7d6c5b4a3928"},
        {"X-Api-Key: Zx9Qw2Er4Ty6Ui8Op0As", "API key header", Kind::apiKey, "Zx9Qw2Er4Ty6Ui8Op0As"},
        {"Cookie: session=9f8Kq2LmZx7Rt4Vb", "cookie", Kind::token, "session=9f8Kq2LmZx7Rt4Vb"},
        {"GET /v1/items?limit=10&api_key=Zx9Qw2Er4Ty6 HTTP/1.1", "value of api_key", Kind::apiKey, "Zx9Qw2Er4Ty6"},
        {"url: postgres://app:s3cr3tPa55@db.internal:5432/app", "password in a connection string",
         Kind::connectionString, "s3cr3tPa55"},
        {"export DB_PASSWORD=Hx7kP2mQ9z", "value of DB_PASSWORD", Kind::password, "Hx7kP2mQ9z"},
        {"API_TOKEN=\"a1b2 c3d4 e5f6\"", "value of API_TOKEN", Kind::token, "a1b2 c3d4 e5f6"},
        {"const password = \"hunter2hunter2\";", "value of password", Kind::password, "hunter2hunter2"},
        {"db.secret_key: Qm7xK2pL9v", "value of db.secret_key", Kind::apiKey, "Qm7xK2pL9v"},
        {"\u043F\u0430\u0440\u043E\u043B\u044C: Qm7xK2pL9v", "value after a password label", Kind::password,
         "Qm7xK2pL9v"},
        {"mytool --api-key Qm7xK2pL9v", "secret passed on the command line", Kind::password, "Qm7xK2pL9v"},
        {"curl -u admin:Qm7xK2pL9v https://x.io", "password passed to curl", Kind::password, "Qm7xK2pL9v"},
        {"http -u admin:Qm7xK2pL9v", "password passed to curl", Kind::password, "Qm7xK2pL9v"},
        {"mysql -u root -pQm7xK2pL9v mydb", "password passed to mysql", Kind::password, "Qm7xK2pL9v"},
        {"sshpass -p Qm7xK2pL9v ssh host", "password passed on the command line", Kind::password, "Qm7xK2pL9v"},
        {"mail password: abcd efgh ijkl mnop", "app password", Kind::password, "abcd efgh ijkl mnop"},
    };
    for (const Case& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        const QString value = QString::fromUtf8(c.value);
        EXPECT_EQ(described(line),
                  Described{expectHit(QString::fromUtf8(c.label), c.kind, line.indexOf(value), value.size())})
            << c.line;
    }
}

// A password field is a connection string's only where fields joined by
// ";" or a URL's user part stand around it; an assignment in code is left
// to the assignment rules and their value test, whose "no" holds.
TEST(SecretScanner, OnlyConnectionStringsArePasswordsInAConnectionString)
{
    const QString password = "Kq7#vLm2xPz9";
    struct Case {
        QString line;
        const char* label; // nullptr: no hit at all
        Kind kind;
        QString value;
    };
    const char* inString = "password in a connection string";
    const Case cases[] = {
        // Code: a call is no value, a capitalised word after a name is an
        // identifier, and a real value is the password rule's.
        {"password = getpass.getpass()", nullptr, Kind::password, {}},
        {"password = getpass()", nullptr, Kind::password, {}},
        {"    password = os.environ.get(\"DB_PASSWORD\")", nullptr, Kind::password, {}},
        {"const password = readPassword();", nullptr, Kind::password, {}},
        {"timeout = 30; password = getpass();", nullptr, Kind::password, {}},
        {"password = Swordfish", nullptr, Kind::password, {}},
        {"pwd = Swordfish", nullptr, Kind::password, {}},
        {"password = Tr0ub4dor&3x # the old one, rotated", "value of password", Kind::password, "Tr0ub4dor&3x"},
        {"password=Tr0ub4dor&3x", "value of password", Kind::password, "Tr0ub4dor&3x"},
        {"password = Tr0ub4dor&3x;", "value of password", Kind::password, "Tr0ub4dor&3x"},
        // Connection strings, in URL and in key=value form.
        {"postgres://app:" + password + "@db.internal/shop", inString, Kind::connectionString, password},
        {"mysql://shop:Qm7xK2pL9v@db.internal:3306/shop", inString, Kind::connectionString, "Qm7xK2pL9v"},
        {"Server=db01;Database=Shop;User Id=shop;Password=" + password + ";", inString, Kind::connectionString,
         password},
        {"Server=db01; User Id=shop; Password=" + password, inString, Kind::connectionString, password},
        {"\"Password=" + password + ";Server=db01;Database=Shop\"", inString, Kind::connectionString, password},
        {"Data Source=db01;Initial Catalog=Shop;Pwd=" + password + ";", inString, Kind::connectionString, password},
        // A word is a password inside a connection string; a default one is not.
        {"Server=db01;User Id=shop;Password=Swordfish;", inString, Kind::connectionString, "Swordfish"},
        {"Server=db01;User Id=shop;Password=changeme;", nullptr, Kind::password, {}},
        {"Server=db01;User Id=shop;Password=getSecret();", nullptr, Kind::password, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const Described expected = c.label ? Described{expectHit(QString::fromUtf8(c.label), c.kind,
                                                                 c.line.indexOf(c.value), c.value.size())}
                                           : Described{};
        EXPECT_EQ(described(c.line), expected);
    }
}

TEST(SecretScanner, NearMissesGiveNoHitOrOnlyALooseToken)
{
    const QStringList none{
        "ghp_short",
        "password: changeme",
        "API_KEY=your_api_key_here",
        "token: ${GITHUB_TOKEN}",
        "\"max_tokens\": 4096,",
        "const token = getToken();",
        "id 123e4567-e89b-12d3-a456-426614174000",
        "\"integrity\": \"sha512-Xk9Qm2Lp7Rt4Vb8Nz3Wc6Yd1Hg5Fs0JaXk9Qm2Lp7Rt4Vb8Nz3Wc6Yd1Hg5Fs0Ja==\"",
        "version: 1.2.3",
        "The quick brown fox jumps over the lazy dog.",
        "postgres://user:password@localhost/db",
        "SK" + QString(32, u'0'),
        "Password: please enter it below",
        "sk-ant-" + body(10),
        "commit 3f786850e387550fdab836ed7e6dc881de23001b",
    };
    for (const QString& line : none)
        EXPECT_EQ(described(line), Described{}) << line.toStdString();

    // Glued to a word, or one character too long for its fixed length: the
    // vendor rule stays silent; at most the loose test remains.
    const QStringList loose{
        "xghp_" + body(36),
        "AKIA" + QString("IOSFODNN7EXAMPL2") + "X",
        "secret_" + body(44),
    };
    for (const QString& line : loose)
        for (const std::string& h : described(line))
            EXPECT_TRUE(h.starts_with("random-looking string|token|")) << line.toStdString() << " " << h;
}

TEST(SecretScanner, PrefixesReadWithLookalikesOrAnotherCaseAreFound)
{
    const QList<std::pair<QString, const char*>> cases{
        {"9hp_" + body(36), "GitHub token"},
        {"GHP_" + body(36), "GitHub token"},
        {"$k_l1ve_" + body(24), "Stripe key"},
        {"AK1A" + QString("IOSFODNN7EXAMPL2"), "AWS access key"},
        {QString(QChar(0x212A)) + "ey-" + hex(32), "Mailgun API key"}, // Kelvin sign for K
    };
    for (const auto& [token, label] : cases) {
        const auto hits = SecretScanner::hits("x " + token);
        ASSERT_EQ(hits.size(), 1) << token.toStdString();
        EXPECT_EQ(hits[0].label, QString::fromUtf8(label));
        EXPECT_EQ(hits[0].range, (SecretScanner::TextRange{2, token.size()}));
    }
}

TEST(SecretScanner, LineLengthLimits)
{
    const QString token = "ghp_" + body(36);
    EXPECT_TRUE(SecretScanner::hits(u"ghp").isEmpty());
    const QString padded2000 = QString(2000 - token.size() - 1, u' ') + " " + token;
    ASSERT_EQ(padded2000.size(), 2000);
    EXPECT_EQ(SecretScanner::hits(padded2000).size(), 1);
    EXPECT_TRUE(SecretScanner::hits(padded2000 + " ").isEmpty());

    // From 601 units only strong rules run: the context rule of an
    // assignment (priority 2) is skipped, a vendor token still found.
    const QString assignment = "DB_PASSWORD=Hx7kP2mQ9z";
    const QString at600 = QString(600 - assignment.size(), u' ') + assignment;
    ASSERT_EQ(at600.size(), 600);
    EXPECT_EQ(SecretScanner::hits(at600).size(), 1);
    EXPECT_TRUE(SecretScanner::hits(" " + at600).isEmpty());
    EXPECT_EQ(SecretScanner::hits(QString(601, u' ') + token).size(), 1);
}

TEST(SecretScanner, NamesDecideLabelAndKind)
{
    struct Case {
        const char* line;
        const char* label;
        Kind kind;
    };
    const Case cases[] = {
        {"DB_PASS_KEY=Hx7kP2mQ9z", "value of DB_PASS_KEY", Kind::password},
        {"user.Pwd = \"Hx7kP2mQ9z\"", "value of user.Pwd", Kind::password},
        {"\"apiKey\": \"Hx7kP2mQ9z\"", "value of apiKey", Kind::apiKey},
        {"SESSION_SECRET=Hx7kP2mQ9z", "value of SESSION_SECRET", Kind::token},
    };
    for (const Case& c : cases) {
        const auto hits = SecretScanner::hits(QString::fromUtf8(c.line));
        ASSERT_EQ(hits.size(), 1) << c.line;
        EXPECT_EQ(hits[0].label, QString::fromUtf8(c.label));
        EXPECT_EQ(hits[0].kind, c.kind) << c.line;
        EXPECT_EQ(hits[0].priority, 2);
    }
}

TEST(SecretScanner, LettersOnlyValueAfterAColonIsALabelUnlessTheLineEnds)
{
    EXPECT_TRUE(SecretScanner::hits(u"password: SunShinE and more words").isEmpty());
    EXPECT_EQ(SecretScanner::hits(u"password: SunShinE").size(), 1);
    EXPECT_EQ(SecretScanner::hits(u"password: SunShinE # the old one").size(), 1);
    EXPECT_EQ(SecretScanner::hits(u"password: SunShinE // the old one").size(), 1);
    EXPECT_EQ(SecretScanner::hits(u"password=SunShinE and more words").size(), 1);
}

TEST(SecretScanner, TokensBrokenByBlanksAreFoundAcrossThem)
{
    const QString left = "ghp_" + body(18);
    const QString right = body(18, 11);
    const QString line = "key: " + left + " " + right + "; next";
    EXPECT_EQ(described(line), Described{expectHit("GitHub token", Kind::token, 5, left.size() + 1 + right.size())});

    // A word before the token, then a blank: the token still starts a word
    // there, as it does with a colon in between.
    for (const QString& before : {QStringLiteral("Authorization: token "), QStringLiteral("token: ")}) {
        SCOPED_TRACE(before.toStdString());
        const QString split = before + left + " " + right;
        EXPECT_EQ(described(split),
                  Described{expectHit("GitHub token", Kind::token, before.size(), left.size() + 1 + right.size())});
    }
    // After "Bearer" the header's own rule names it; the hit still spans
    // both halves.
    const QString bearer = "Authorization: Bearer ";
    EXPECT_EQ(described(bearer + left + " " + right),
              Described{expectHit("Bearer token", Kind::token, bearer.size(), left.size() + 1 + right.size())});

    // Without a digit the blank-free pass does not trust it.
    const QString lettersLeft = "ghp_AbCdEfGhJkMnPqRsTu";
    const QString lettersRight = "VwXyZaBcDeFgHjKmNp";
    for (const Hit& h : SecretScanner::hits("key: " + lettersLeft + " " + lettersRight + "; next"))
        EXPECT_NE(h.label, "GitHub token");
}

TEST(SecretScanner, PrefixesInSeveralPartsSurviveLostSeparators)
{
    // Recognition loses the underscores of "sk_live_" ("sk live", "sklive");
    // a prefix of one part ("ghp_") still needs its separator.
    const QString key = body(24, 5);
    for (const QString& read : {"sklive" + key, "sk_live" + key, "sklive_" + key}) {
        SCOPED_TRACE(read.toStdString());
        EXPECT_EQ(described("key: " + read), Described{expectHit("Stripe key", Kind::apiKey, 5, read.size())});
    }
    EXPECT_EQ(described("key: sk live_" + key),
              Described{expectHit("Stripe key", Kind::apiKey, 5, QString("sk live_" + key).size())});
    for (const Hit& h : SecretScanner::hits("key: ghp" + body(36, 2)))
        EXPECT_NE(h.label, "GitHub token");
}

TEST(SecretScanner, AKeyBlockOutlastsACharacterRecognitionMisread)
{
    // One character in 32 of a body line may be outside Base64 ("@" read
    // for "0"); more ends the block before that line.
    const QString clean = "MIIEowIBAAKCAQEAjETe1fbn7GtBeE1Y+xKaM7biZcJVuWMDpcw5N4m0v9oTm7SC";
    QString once = clean;
    once[20] = u'@';
    QString thrice = once;
    thrice[30] = u'@';
    thrice[40] = u'\u00a7';
    const auto blockHeight = [&](const QString& body) {
        QList<OCRLine> lines;
        double y = 100;
        for (const QString& text : {QStringLiteral("-----BEGIN RSA PRIVATE KEY-----"), body, clean,
                                    QStringLiteral("-----END RSA PRIVATE KEY-----")}) {
            OCRLine line;
            line.raw = text;
            line.rect = QRectF(40, y, 8.0 * text.size(), 16);
            line.confidence = 0.9f;
            lines << line;
            y += 22;
        }
        for (const SecretFinding& f : SecretScanner::findings(lines, QSize(1000, 400)))
            if (f.kind == Kind::privateKey)
                return f.rect.height();
        return 0.0;
    };
    const double whole = blockHeight(clean);
    EXPECT_GT(whole, 3 * 22);
    EXPECT_EQ(blockHeight(once), whole);
    EXPECT_LT(blockHeight(thrice), 22 + 16);
}

TEST(SecretScanner, AnAtSignEndsAValueOnlyBeforeAHostName)
{
    // A body the loose test refuses, so only the rule's own extension counts.
    const QString token = "ghp_" + QString("abcd").repeated(9);
    auto hits = SecretScanner::hits(token + "@github.com");
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].range.length, token.size());

    hits = SecretScanner::hits(token + "@x1");
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].range.length, token.size() + 3);
}

TEST(SecretScanner, OverlapsMergeAndTheStrongerLabelWins)
{
    // The context rule and the vendor rule overlap: one hit, the vendor's label.
    const QString token = "ghp_" + body(36);
    const QString line = "GITHUB_TOKEN=" + token;
    const auto hits = SecretScanner::hits(line);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].label, "GitHub token");
    EXPECT_EQ(hits[0].priority, 3);
    EXPECT_EQ(hits[0].range, (SecretScanner::TextRange{13, token.size()}));

    // Two tokens separated by one delimiter only touch: they stay apart.
    const QString a = "ghp_" + body(36);
    const QString b = "npm_" + body(36, 2);
    const auto two = SecretScanner::hits(a + "," + b);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].range.end() + 1, two[1].range.start);
}

TEST(SecretScanner, LooseTokenHit)
{
    const QString token = "Xk9Qm2Lp7Rt4Vb8Nz3Wc6Yd1";
    EXPECT_EQ(described("id " + token), Described{expectHit("random-looking string", Kind::token, 3, 24)});
    EXPECT_EQ(SecretScanner::hits("id " + token).at(0).priority, 1);
}

TEST(SecretScanner, HostileLinesStayBoundedAndInside)
{
    QStringList lines;
    for (QChar c : {u'-', u'a', u'=', u'@', u'&', u' '})
        lines << QString(2000, c);
    lines << QString(599, u'a') + "://" + QString(1398, u'b');
    lines << "password=" + QString(591, u'x');
    lines << QString(10, QChar(0)) + "ghp_" + body(36) + QString(10, QChar(0));
    QString marks = "a";
    for (int i = 0; i < 1999; ++i)
        marks += QChar(0x0301);
    lines << marks;
    lines << QString::fromUtf16(u"\u043E\u0301\u0301\u0301 ghp_") + body(36);

    for (const QString& line : lines) {
        const auto hits = SecretScanner::hits(line);
        qsizetype previousEnd = 0;
        for (const Hit& h : hits) {
            EXPECT_GE(h.range.start, previousEnd);
            EXPECT_GT(h.range.length, 0);
            EXPECT_LE(h.range.end(), line.size());
            previousEnd = h.range.end();
        }
    }
    EXPECT_EQ(SecretScanner::hits(lines[8]).size(), 1); // the token between NULs
}

TEST(SecretScanner, UnpairedSurrogatesDoNotHideTheLine)
{
    const QString token = "ghp_" + body(36);
    const QString line = QString(QChar(0xD800)) + " " + token + " " + QChar(0xDC00);
    const auto hits = SecretScanner::hits(line);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].range, (SecretScanner::TextRange{2, token.size()}));
}

TEST(SecretScanner, EightThreadsFromColdAgree)
{
    // The tables may already be built by another test in this process; the
    // threads still race on every lazily built pattern of the scan itself.
    QStringList lines;
    for (int i = 0; i < 40; ++i) {
        lines << "export DB_PASSWORD=Hx7kP2mQ9z" + QString::number(i);
        lines << "use ghp_" + body(36, i) + " here";
        lines << "id Xk9Qm2Lp7Rt4Vb8Nz3Wc6Yd" + QString::number(i % 10);
        lines << "nothing to see on line " + QString::number(i);
    }
    std::vector<QList<QList<Hit>>> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (const QString& l : std::as_const(lines))
                results[size_t(t)] << SecretScanner::hits(l);
        });
    for (auto& th : threads)
        th.join();
    for (int t = 1; t < 8; ++t)
        EXPECT_EQ(results[size_t(t)], results[0]);
    int found = 0;
    for (const auto& h : results[0])
        found += h.isEmpty() ? 0 : 1;
    EXPECT_GE(found, 120);
}
