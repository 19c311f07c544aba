// Credential shapes of configuration files and tools, each beside the
// harmless look-alike it must leave; stand-ins that must stay readable; and
// public hashes, pins, ids and key bodies that look random but are not
// secrets.
#include "secrets/SecretScanner.h"
#include "secrets/TokenBody.h"

#include <gtest/gtest.h>

#include <span>

using namespace tolvan;
using tolvan::test::body;

namespace {

// The text of every hit on a line.
QStringList found(const QString& line)
{
    QStringList out;
    for (const SecretScanner::Hit& hit : SecretScanner::hits(line))
        out << line.sliced(hit.range.start, hit.range.length);
    return out;
}

QString bech32(int n, bool upper)
{
    const QString alphabet = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
    QString out;
    for (int i = 0; i < n; ++i)
        out += alphabet[(i * 11 + i / 5) % alphabet.size()];
    return upper ? out.toUpper() : out;
}

QString base64(int n, int seed)
{
    return body(n, seed).replace(u'Z', u'+').replace(u'q', u'/');
}

// A line, every hit it must give (in order; none: nothing may be found),
// and part of the first hit's label.
struct HitCase {
    QString line;
    QStringList secrets;
    QString label;
};

void expectHits(std::span<const HitCase> cases)
{
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QList<SecretScanner::Hit> hits = SecretScanner::hits(c.line);
        QStringList texts;
        for (const SecretScanner::Hit& hit : hits)
            texts << c.line.sliced(hit.range.start, hit.range.length);
        EXPECT_EQ(texts.join(u'|').toStdString(), c.secrets.join(u'|').toStdString());
        if (!hits.isEmpty() && !c.label.isEmpty()) {
            EXPECT_TRUE(hits[0].label.contains(c.label)) << hits[0].label.toStdString();
        }
    }
}

} // namespace

TEST(SecretShapes, EachShapeIsFoundAndItsLookAlikeLeft)
{
    const QString wifi = "Tr0ub4dor&3x";
    const QString password = "Kq7#vLm2xPz9";
    const QString accountKey = base64(86, 3) + "==";
    const QString age = "AGE-SECRET-KEY-1" + bech32(58, true);
    const QString django = "django-insecure-k2#x8(q!zv_0m@7n^f3=w5+r)t9&b1$c6*y4-pl8ge2hs%ja0";
    const QString djangoTilde = "django-insecure-2y&pcj9vnjg8kt2sd3+h!6ff4%~x(dhv*y7vifz_vw%-d)0u9=";
    struct Case {
        QString line;
        QString secret; // empty: nothing may be found
    };
    const Case cases[] = {
        {"wpa_passphrase=" + wifi, wifi},
        {"    psk=\"" + wifi + "\"", wifi},
        {"psk=" + wifi, wifi},
        {"wpa_key_mgmt=WPA-PSK", ""},
        {"ansible_become_pass: " + password, password},
        {"become_pass: " + password, password},
        {"db_pass: '" + password + "\"", password}, // the closing quote misread
        {"dbpass: '" + password + "'", password},    // the underscore lost
        {"ansiblebecomepass: " + password, password},
        {"bypass_proxy: Ab12cd34", ""},
        {"compass: N45x2eW7", ""},
        {"AccountName=prodassets;AccountKey=" + accountKey + ";EndpointSuffix=core.windows.net", accountKey},
        {"AccountName=prodassets;EndpointSuffix=core.windows.net", ""},
        {"  <add key=\"SmtpPassword\" value=\"" + password + "\" />", password},
        {"  <add key=\"PasswordMinLength\" value=\"12\" />", ""},
        {"<addkey=\"SmtpPassword\"value=\"" + password + "\"/>", password}, // blanks lost
        {"<addkey=\"PasswordMinLength\"value=\"12\"/>", ""},
        {"  <add key=\"ApiBaseUrl\" value=\"https://api.example.com\" />", ""},
        {"Server=db01;User Id=shop;Password=" + password + ";", password},
        {"Server=db01;User Id=shop;Password=changeme;", ""},
        {age, age},
        {"# public key: age1" + bech32(58, false), ""},
        {"SECRET_KEY = '" + django + "'", django},
        {"SECRET_KEY = '" + djangoTilde + "'", djangoTilde}, // "^" read as "~"
        {"DJANGO_SETTINGS_MODULE=shop.settings", ""},
        {"postgresql: //app:" + password + "@db.internal:5432/app", password},
        {"mongodb+srv: //svc: " + password + "@cluster0.mongodb.net/orders", password},
        {"postgresql://app@db.internal:5432/app", ""},
        {"DATABASE_URL=postgres//app_user:" + password + "@db.internal:5432/app", password},
        {"DATABASE_URL=postgresq]://app:" + password + "@db.internal:5432/app", password},
        {"see http//example.com/docs:intro@v2", ""},
        // A password file of a database client: host:port:database:user:password.
        {"db.internal:5432:orders:app:" + password, password},
        {"*:*:*:replicator:" + password, password},
        {"app:x:1000:1000::/home/app:/bin/bash", ""},
        {"fe80:0:0:0:0:0:0:1", ""},
        // A container registry's login in its client's settings.
        {"      \"auth\": \"dXNlcjpLcTcjdkxtMnhQejk=\"", "dXNlcjpLcTcjdkxtMnhQejk="},
        {"  \"auth\": \"required\",", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QStringList hits = found(c.line);
        if (c.secret.isEmpty()) {
            EXPECT_TRUE(hits.isEmpty()) << hits.join(u' ').toStdString();
        } else {
            ASSERT_EQ(hits.size(), 1) << hits.join(u' ').toStdString();
            EXPECT_TRUE(hits[0].contains(c.secret)) << hits[0].toStdString();
        }
    }
}

TEST(SecretShapes, AnAtReadForAZeroInsideATokenKeepsItWhole)
{
    const QString token = "ghp_" + body(16) + "0" + body(19, 3);
    QString read = token;
    read[20] = u'@';
    const QStringList hits = found("GITHUB_TOKEN=" + read);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0], read);
    // An address keeps its "@": the host after it is no token.
    EXPECT_TRUE(found("mail someone1234@longdomainname.com today").isEmpty());
    EXPECT_EQ(found("postgres://svc:Kq7vLm2xPz9@dbhostname:5432/app"), QStringList{"Kq7vLm2xPz9"});
}

TEST(SecretShapes, StandInsAreNotSecrets)
{
    for (const QString& line : QStringList{
             "OPENAI_API_KEY=sk-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
             "AWS_ACCESS_KEY_ID=AKIAIOSFODNN7EXAMPLE",
             "AWS_ACCESS_KEY_ID=AKIAIOSFODNN7EXAMPLE-",
             "AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
             "API_TOKEN=replace-me-with-a-real-token",
             "DB_PASSWORD=changeme",
             "GITHUB_TOKEN=<your-token>",
             "STRIPE_SECRET_KEY=sk_live_\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022",
             "STRIPE_SECRET_KEY=sk_live_seeeeseseseceecs", // the bullets as recognition reads them
             "SMTP_PASSWORD=****************",
             "Authorization: Bearer <your-access-token>",
             "password = \"$(DB_PASSWORD}\"",
         }) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(found(line).isEmpty()) << found(line).join(u' ').toStdString();
    }
    // The same lines with a real value are found.
    EXPECT_EQ(found("STRIPE_SECRET_KEY=sk_live_" + body(24)).size(), 1);
    EXPECT_EQ(found("AWS_ACCESS_KEY_ID=AKIA" + body(16).toUpper()).size(), 1);
}

TEST(SecretShapes, PublicHashesPinsAndKeyBodiesAreNotRandomTokens)
{
    const QString b64 = base64(43, 5) + "=";
    for (const QString& line : QStringList{
             "golang.org/x/net v0.23.0 h1:" + b64,
             "golang.org/x/net v0.23.0/go.mod hl:" + b64, // "1" read as "l"
             "golang.org/x/net v0.23.0 h1 :" + b64,
             "Public-Key-Pins: pin-sha256=\"" + b64 + "\"; max-age=5184000",
             "added Qm" + body(44, 9) + " photo.jpg",
             "ipfs://bafybei" + bech32(52, false),
             "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI" + base64(43, 6) + " dev@laptop",
             "ssh-ed25519 AAAAC3NzaC1lZDI1 NTE5AAAAI" + base64(43, 6) + " dev@laptop", // a blank read into it
             "commit 3f2a9c0e7b1d4a6f8e2c5b9d0a7f3e1c6b8d2a4t (HEAD -> main)", // one letter misread
             "2048 SHA256:JZ6QMIv6]jE1XKnXiLlubOnYDxvMs/zhGCdOpkAV2to deploy@ci (RSA)",
             // A pinned action with a "1" of its commit read as "l".
             "- uses: actions/checkout@10b3f75dcc9789eab58e83248eal8ff7ce51ca5a_",
             "- uses: actions/checkout@l0b3f75dcc9789eab58e83248eal8ff7ce51ca5a",
             // A recipient with a "0" and a "5" read as capitals.
             "# public key: age1" + bech32(20, false) + "O" + bech32(20, false) + "S" + bech32(16, false),
         }) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(found(line).isEmpty()) << found(line).join(u' ').toStdString();
    }
    // A random token of the same length elsewhere still is one.
    EXPECT_EQ(found("session " + base64(43, 5)).size(), 1);
}

TEST(SecretShapes, ATokenBrokenByABlankIsFoundWholeAndAWordAfterItIsLeft)
{
    const QString slack = "xoxb-207629365330-9192272892746-fPK3e591Lqt8ucKm5LOS6L73";
    const QString jwt = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOi" + body(30, 2) + "." + body(43, 3);
    const QString accountKey = base64(86, 3) + "==";
    const QString github = "ghp_" + body(36, 4);
    struct Case {
        QString line;
        QString read; // what must be found, as read
    };
    const Case cases[] = {
        // The piece after the blank is the rest of the token.
        {"posted with " + slack.first(40) + " " + slack.sliced(40), slack.first(40) + " " + slack.sliced(40)},
        {"Authorization: Bearer " + jwt.first(16) + " " + jwt.sliced(16), jwt.first(16) + " " + jwt.sliced(16)},
        {"const session = \"" + jwt.first(70) + " " + jwt.sliced(70) + "\";", jwt.first(70) + " " + jwt.sliced(70)},
        {"AccountName=prodassets;AccountKey=" + accountKey.first(60) + " " + accountKey.sliced(60) + ";",
         accountKey.first(60) + " " + accountKey.sliced(60)},
        // A word, a region or a version after a whole token is not.
        {"token " + github + " built", github},
        {"token " + github + " eu-west-1", github},
        {"token " + github + " v2", github},
        {"token " + github + " user=Bob42", github},
        {"curl -H \"Authorization: token " + github + " https://api.github.com/user", github},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(found(c.line), QStringList{c.read});
    }
}

TEST(SecretShapes, AClosingBracketReadForAJInsideATokenIsPutBack)
{
    const QList<std::pair<QString, QString>> cases{
        {"new Stripe('sk_live_7qclt}sYWKjBFOxYaflNDKFq');", "new Stripe('sk_live_7qcltJsYWKjBFOxYaflNDKFq');"},
        {"token ghp_PBkHjF5RUWImGMRVEOSN]pb20DgfuYcgvHdU", "token ghp_PBkHjF5RUWImGMRVEOSNJpb20DgfuYcgvHdU"},
        // Brackets of code and templates stay.
        {"items[index1]value", "items[index1]value"},
        {"call(argument)ok2 f(x)y", "call(argument)ok2 f(x)y"},
        {"password = \"${VAULT_DB_PASSWORD}\"", "password = \"${VAULT_DB_PASSWORD}\""},
        {"if (ready) {start()}", "if (ready) {start()}"},
    };
    for (const auto& [read, scanned] : cases)
        EXPECT_EQ(SecretScanner::scannedText(read), scanned) << read.toStdString();
    EXPECT_EQ(found("new Stripe('sk_live_7qclt}sYWKjBFOxYaflNDKFq');"),
              QStringList{"sk_live_7qclt}sYWKjBFOxYaflNDKFq"});
}

TEST(SecretShapes, BlanksInAConnectionStringsPasswordAndGluedPrefixes)
{
    const QString age = "AGE-SECRET-KEY-1" + bech32(58, true);
    struct Case {
        QString line;
        QString secret; // empty: nothing may be found
    };
    const Case cases[] = {
        {"CACHE_URL=redis://:sWYDjKFGaB#551 @cache.internal:6379/0", "sWYDjKFGaB#551"},
        {"MONGO_URI=mongodb+srv://svc:Dxs6FJk9CJ*81 1@cluster0.mongodb.net/orders", "Dxs6FJk9CJ*81 1"},
        {"see http://host:8080 foo@example.com", ""},
        {"see http://host:8080 @example", ""},
        // Recognition glued a glyph to a long prefix at the line's start.
        {"A" + age, age},
        {"# public key: age1" + bech32(58, false), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QStringList hits = found(c.line);
        if (c.secret.isEmpty())
            EXPECT_TRUE(hits.isEmpty()) << hits.join(u' ').toStdString();
        else
            EXPECT_EQ(hits, QStringList{c.secret});
    }
}

// Keys handed to SDK clients and cloud calls as their vendors document them,
// table cells, and recognition's misreads of quotes, prefixes and "://":
// each found by a rule (its label, not only as a loose random token),
// beside a harmless look-alike that stays.
TEST(SecretShapes, KeysInCallsTableCellsAndMisreadsAreFoundByTheirRule)
{
    const QString hex32 = "9b8c7d6e5f4a3b2c1d0e9f8a7b6c5d4e";
    const QString sid = "AC3f9a1c5d6e7f8a9b0c1d2e3f4a5b6c7d";
    const QString key = body(40, 11);
    const QString cell = body(40, 12);
    const HitCase cases[] = {
        // Positional keys of a client's constructor or set-up call.
        {"const client = require('twilio')('" + sid + "', '" + hex32 + "');", {sid, hex32}, "SDK client"},
        {"Twilio.init(\"" + sid + "\", \"" + hex32 + "\");", {sid, hex32}, "SDK client"},
        {"TwilioClient.Init(\"" + sid + "\", \"" + hex32 + "\");", {sid, hex32}, "SDK client"},
        {"const mg = new Mailgun('" + hex32 + "');", {hex32}, "SDK client"},
        {"OpenAiService service = new OpenAiService(\"" + key + "\");", {key}, "SDK client"},
        {"api := slack.New(\"" + key + "\")", {key}, "SDK client"},
        {"var tenant = Guid.Parse(\"2ae338d9-ab80-496c-a214-dcfc3ffe0a19\");", {}, ""},
        {"oid = ObjectId(\"507f1f77bcf86cd799439011\")", {}, ""},
        {"const logo = new URL('https://cdn.example.com/img/logo2x.png');", {}, ""},
        // A key given to a setter named for it.
        {"client := openai.NewClient(option.WithAPIKey(\"" + key + "\"))", {key}, "WithAPIKey"},
        {"sgMail.setApiKey('" + hex32 + "');", {hex32}, "setApiKey"},
        {"OpenAIOkHttpClient.builder().apiKey(\"" + key + "\").build();", {key}, "apiKey"},
        {"String key = config.getApiKey(\"production\");", {}, ""},
        {"builder.apiKey(System.getenv(\"OPENAI_API_KEY\"))", {}, ""},
        // A random cell among plain ones: a table row whose header scrolled off.
        {"  17 | billing   | " + cell + " | 2024-03-02", {cell}, "table"},
        {"17 /| billing | " + cell + " | 2024-03-02", {cell}, "table"},
        {"  17 | billing   | 540c58aa3bfd56652ea267ab3ce285802d16bea0 | 2024-03-02", {}, ""},
        {"  17 | billing   | 2ae338d9-ab80-496c-a214-dcfc3ffe0a19 | 2024-03-02", {}, ""},
        {"  17 | billing   | ReportingServiceAccountName | 2024-03-02", {}, ""},
        // A typographic quote read beside a plain one.
        {"CI_REGISTRY_PASSWORD: \"\u201CuTSnrHqugn%829\"", {"uTSnrHqugn%829"}, "CI_REGISTRY_PASSWORD"},
        {"DEPLOY_TOKEN = \"\u201D" + key + "\"", {key}, "DEPLOY_TOKEN"},
        {"CI_REGISTRY_USER: \"\u201Cgitlab-ci-token\"", {}, ""},
        // An "l" of a prefix read twice.
        {"const stripe = new Stripe('sk_lLive_" + key + "');", {"sk_lLive_" + key}, "Stripe key"},
        {"const stripe = Stripe('pk_lLive_" + key + "');", {}, ""},
        // "://" read as "?//" in a webhook's address.
        {"SLACK_WEBHOOK=https?//hooks.slack.com/services/T0123ABCD/B0123ABCD/" + body(24, 3),
         {"https?//hooks.slack.com/services/T0123ABCD/B0123ABCD/" + body(24, 3)}, "Slack webhook"},
        {"see https?//hooks.slack.com/services for the docs", {}, ""},
        // A blank read inside a hexadecimal key after "name:".
        {"api_key: 4604c8231 e3fba7c9d2b1a0f5e6d7c8b9a0f1e2d3", {"4604c8231 e3fba7c9d2b1a0f5e6d7c8b9a0f1e2d3"},
         "api_key"},
        {"api_key: 4604c8231 refreshed daily", {"4604c8231"}, "api_key"},
    };
    expectHits(cases);
}

// Recognition's misreads inside a value: an "@" for a "0" near a token's
// edge, several blanks inside an unquoted key, ";" for the colon of "://",
// a stray "-" before a name; each beside what must stay as it is.
TEST(SecretShapes, MisreadsInsideAValueKeepItWhole)
{
    const QString key = body(40, 21);
    const HitCase cases[] = {
        // An "@" read for a "0" two units from either end of a token.
        {"session " + key.first(30) + "@" + key.sliced(30, 2), {key.first(30) + "@" + key.sliced(30, 2)}, ""},
        {"session " + key.first(2) + "@" + key.sliced(2, 30), {key.first(2) + "@" + key.sliced(2, 30)}, ""},
        {"ssh deploy_user01@buildserver03 uptime", {}, ""},
        {"mail ops_team_2024@monitoring07", {}, ""},
        // Several blanks read inside an unquoted key.
        {"API_KEY=4604c8231 e3fba7c9d2b1 a0f5e6d7c8b9 a0f1e2d3", {"4604c8231 e3fba7c9d2b1 a0f5e6d7c8b9 a0f1e2d3"},
         "API_KEY"},
        {"api_key: 4604c8231 e3fba7c9d2b1 a0f5e6d7c8b9", {"4604c8231 e3fba7c9d2b1 a0f5e6d7c8b9"}, "api_key"},
        // A blank read inside a header's or an address's value.
        {"Authorization: token 7Hq2VbN9kLm4 PxR8sT3wYz6A", {"7Hq2VbN9kLm4 PxR8sT3wYz6A"}, "Authorization"},
        {"GET /v1/items?api_key=7Hq2VbN9kLm4 PxR8sT3wYz6A HTTP/1.1", {"7Hq2VbN9kLm4 PxR8sT3wYz6A"}, "api_key"},
        {"password: Kq7vLm2xPz9 Tuesday", {"Kq7vLm2xPz9"}, "password"},
        // ";" read for the colon of "://".
        {"DATABASE_URL=postgres;//app:" + key.first(14) + "@db.internal:5432/app", {key.first(14)}, "connection"},
        {"see http;//example.com/docs:intro@v2", {}, ""},
        // A stray "-" before a name is no part of it.
        {"-RENDER_API_KEY: " + key.first(24), {key.first(24)}, "value of RENDER_API_KEY"},
        // Cloud SDKs: static credentials and a basic-auth pair.
        {"AwsBasicCredentials.create(\"AKIAQ3EGRTF7WXYZ4MNP\", \"" + key + "\")", {"AKIAQ3EGRTF7WXYZ4MNP", key}, ""},
        {"r = requests.get(url, auth=(\"api\", \"" + key + "\"))", {key}, "SDK client"},
        {"r = requests.get(url, auth=(\"api\", \"changeme\"))", {}, ""},
    };
    expectHits(cases);
}

// A secret set by name in code, settings and commands, as the languages'
// and tools' documentation shows it, beside the same calls that only read.
TEST(SecretShapes, SecretsSetByNameAreFound)
{
    const QString pw = "Kq7#vLm2xPz9";
    struct Case {
        QString line;
        QString secret; // empty: nothing may be found
    };
    const Case cases[] = {
        {"os.environ[\"DB_PASSWORD\"] = \"" + pw + "\"", pw},
        {"$config['db_password'] = '" + pw + "';", pw},
        {"items[\"count\"] = \"" + pw + "\"", ""},
        {"os.Setenv(\"DB_PASSWORD\", \"" + pw + "\")", pw},
        {"props.setProperty(\"mail.smtp.password\", \"" + pw + "\");", pw},
        {"Environment.SetEnvironmentVariable(\"API_TOKEN\", \"" + pw + "\");", pw},
        {"client.DefaultRequestHeaders.Add(\"X-Api-Key\", \"" + pw + "\");", pw},
        {"token := os.Getenv(\"API_TOKEN\")", ""},
        {"pw = os.environ.get(\"DB_PASSWORD\", \"" + pw + "\")", ""},
        {"props.setProperty(\"mail.smtp.host\", \"smtp.example.com\");", ""},
        {"  <entry key=\"db.password\">" + pw + "</entry>", pw},
        {"  <string name=\"api_key\">" + pw + "</string>", pw},
        {"  <property name=\"password\" value=\"" + pw + "\"/>", pw},
        {"  <string name=\"app_name\">Orders</string>", ""},
        {"  <property name=\"url\" value=\"jdbc:postgresql://db/app\"/>", ""},
        {"kubectl create secret generic db --from-literal=password=" + pw, pw},
        {"kubectl create configmap app --from-literal=region=eu-west-1", ""},
        {"aws configure set aws_secret_access_key " + pw, pw},
        {"aws configure set region eu-west-1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QStringList hits = found(c.line);
        if (c.secret.isEmpty())
            EXPECT_TRUE(hits.isEmpty()) << hits.join(u' ').toStdString();
        else
            EXPECT_EQ(hits, QStringList{c.secret}) << hits.join(u' ').toStdString();
    }
}
