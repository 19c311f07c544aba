#pragma once

// A recall set written from the formats' own published shapes rather than
// from the shapes the rules were tuned on: configuration files as their
// tools write them (.env, YAML, JSON, INI, XML, TOML, shell history, git
// config, netrc, kube config, CI files, npm's settings) and code calling
// vendors' SDK clients, each with credentials in the vendors' documented
// token formats beside harmless look-alikes and stand-ins. They are shown as
// users see them: in an editor-like text view (a gutter of line numbers,
// long lines soft-wrapped, string values in their own colour) in several
// fonts, scales and themes, and in a real terminal (see
// bench/fixtures/formats/xterm-shots). A fixed seed keeps whole formats out
// of all tuning.

#include "SecretRecallScreens.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvan::test {

// A colour scheme of the text view and of the terminal.
struct FormatTheme {
    const char* name;
    QRgb background;
    QRgb text;
    QRgb value;  // string literals
    QRgb gutter; // line numbers
};

inline const QList<FormatTheme>& formatThemes()
{
    static const QList<FormatTheme> themes{
        {"light", qRgb(255, 255, 255), qRgb(36, 41, 46), qRgb(163, 21, 21), qRgb(140, 140, 140)},
        {"dark", qRgb(30, 30, 30), qRgb(212, 212, 212), qRgb(206, 145, 120), qRgb(110, 118, 129)},
        {"solarized", qRgb(0, 43, 54), qRgb(131, 148, 150), qRgb(42, 161, 152), qRgb(88, 110, 117)},
        {"contrast", qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 230, 0), qRgb(200, 200, 200)},
    };
    return themes;
}

// Three monospace faces and one proportional, as editors are set up.
inline QStringList formatFamilies()
{
    return {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"), QStringLiteral("Hack"),
            QStringLiteral("Liberation Sans")};
}

// The documents, one per format, each drawn with fresh values from `v`.
// Keys are in their vendors' documented shapes; names, hosts and layouts
// are what the formats' own tools write.
inline QList<std::pair<QString, Document>> formatDocuments(FakeValues& v)
{
    QList<std::pair<QString, Document>> docs;
    const QString lower36 = "abcdefghijklmnopqrstuvwxyz0123456789";
    docs.append({"dotenv", {
        "# .env",
        "APP_ENV=production",
        "APP_KEY=base64:" + secret(v.base64(43) + "="),
        "ANTHROPIC_API_KEY=" + secret("sk-ant-api03-" + v.base64url(93) + "AA"),
        "SENDGRID_API_KEY=" + secret("SG." + v.base64url(22) + "." + v.base64url(43)),
        "TWILIO_ACCOUNT_SID=AC" + v.hex(32),
        "TWILIO_AUTH_TOKEN=" + secret(v.hex(32)),
        "MAILGUN_API_KEY=" + secret("key-" + v.hex(32)),
        "HF_TOKEN=" + secret("hf_" + v.alnum(34)),
        "GIT_SHA=" + harmless(v.hex(40)),
        "REQUEST_ID=" + harmless(v.uuid()),
        "NEXT_PUBLIC_SITE_URL=https://shop.example.com",
        "SMTP_PASSWORD=" + placeholder("********"),
        "JWT_SECRET=" + placeholder("changeme"),
    }});
    docs.append({"yaml", {
        "# config/production.yml",
        "database:",
        "  host: db.internal",
        "  username: app",
        "  password: " + secret(v.password()),
        "redis:",
        "  url: redis://default:" + secret(v.alnum(32)) + "@redis.internal:6379",
        "slack:",
        "  bot_token: " + secret(v.slack()),
        "  signing_secret: " + secret(v.hex(32)),
        "sentry:",
        "  dsn: https://" + harmless(v.hex(32)) + "@o" + v.digits(6) + ".ingest.sentry.io/" + v.digits(7),
        "build:",
        "  commit: " + harmless(v.hex(40)),
        "  image: registry.example.com/api@sha256:" + harmless(v.hex(64)),
        "admin_password: " + secret("password123"),
    }});
    docs.append({"json", {
        "{",
        "  \"type\": \"service_account\",",
        "  \"project_id\": \"shop-prod-381207\",",
        "  \"private_key_id\": \"" + v.hex(40) + "\",",
        "  \"client_email\": \"deployer@shop-prod-381207.iam.gserviceaccount.com\",",
        "  \"client_id\": \"" + harmless(v.digits(21)) + "\",",
        "  \"openai\": { \"apiKey\": \"" + secret("sk-proj-" + v.base64url(74) + "T3BlbkFJ" + v.base64url(74)) + "\" },",
        "  \"github\": { \"token\": \"" + secret("github_pat_11" + v.upperDigits(20) + "_" + v.alnum(59)) + "\" },",
        "  \"npm\": { \"token\": \"" + secret("npm_" + v.alnum(36)) + "\" },",
        "  \"stripe\": { \"publishableKey\": \"" + harmless("pk_live_" + v.alnum(99)) + "\" },",
        "  \"integrity\": \"" + harmless("sha512-" + v.base64(86) + "==") + "\",",
        "  \"example\": \"" + placeholder("sk_test_4eC39HqLyjWDarjtT1zdp7dc") + "\"",
        "}",
    }});
    docs.append({"ini", {
        "; ~/.aws/credentials",
        "[default]",
        "aws_access_key_id = " + secret("AKIA" + v.upperDigits(16)),
        "aws_secret_access_key = " + secret(v.base64(40)),
        "[ci]",
        "aws_access_key_id = " + secret("ASIA" + v.upperDigits(16)),
        "aws_secret_access_key = " + secret(v.base64(40)),
        "aws_session_token = " + secret("IQoJb3JpZ2luX2VjE" + v.base64(180) + "="),
        "[docs]",
        "aws_access_key_id = " + placeholder("AKIAIOSFODNN7EXAMPLE"),
        "aws_secret_access_key = " + placeholder("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"),
        "region = eu-west-1",
    }});
    docs.append({"xml", {
        "<!-- ~/.m2/settings.xml -->",
        "<settings>",
        "  <servers>",
        "    <server>",
        "      <id>github</id>",
        "      <username>ci-bot</username>",
        "      <password>" + secret("ghp_" + v.alnum(36)) + "</password>",
        "    </server>",
        "    <server>",
        "      <id>nexus</id>",
        "      <password>" + secret(v.password()) + "</password>",
        "    </server>",
        "  </servers>",
        "  <checksum>" + harmless(v.hex(64)) + "</checksum>",
        "</settings>",
    }});
    docs.append({"toml", {
        "# ~/.cargo/credentials.toml",
        "[registry]",
        "token = \"" + secret("cio" + v.alnum(32)) + "\"",
        "# netlify.toml",
        "[build.environment]",
        "NETLIFY_AUTH_TOKEN = \"" + secret("nfp_" + v.alnum(36)) + "\"",
        "[context.production.environment]",
        "DOPPLER_TOKEN = \"" + secret("dp.st.prd." + v.alnum(43)) + "\"",
        "NODE_VERSION = \"" + harmless("20.11.1") + "\"",
        "BUILD_HASH = \"" + harmless(v.hex(12)) + "\"",
    }});
    docs.append({"history", {
        "  501  export OPENAI_API_KEY=" + secret("sk-proj-" + v.base64url(48)),
        "  502  curl -H \"Authorization: Bearer " + secret("sk_live_" + v.alnum(99)) + "\" https://api.stripe.com/v1/charges",
        "  503  mysql -u root -p" + secret(v.password()) + " shop",
        "  504  docker login -u ci-bot -p " + secret("dckr_pat_" + v.base64url(27)) + " registry.example.com",
        "  505  git checkout " + harmless(v.hex(40)),
        "  506  kubectl logs " + harmless("api-" + v.from("bcdfghjklmnpqrstvwxz2456789", 10) + "-"
                                             + v.from("bcdfghjklmnpqrstvwxz2456789", 5)),
        "  507  gh auth login --with-token <<< " + secret("gho_" + v.alnum(36)),
        "  508  export GITLAB_TOKEN=" + secret("glpat-" + v.base64url(20)),
        "  509  ipfs cat " + harmless("bafybei" + v.bech32Lower(52)) + "/readme",
    }});
    docs.append({"gitconfig", {
        "# .git/config",
        "[remote \"origin\"]",
        "        url = https://x-access-token:" + secret("ghs_" + v.alnum(36)) + "@github.com/shop/api.git",
        "        fetch = +refs/heads/*:refs/remotes/origin/*",
        "[credential]",
        "        helper = store",
        "# ~/.git-credentials",
        "https://ci-bot:" + secret("glpat-" + v.base64url(20)) + "@gitlab.com",
        "https://" + placeholder("username:password") + "@example.com",
        "[user]",
        "        signingkey = " + harmless(v.hex(16).toUpper()),
    }});
    docs.append({"netrc", {
        "# ~/.netrc",
        "machine api.heroku.com",
        "  login ops@example.com",
        "  password " + secret(v.uuid()),
        "machine github.com login ci-bot password " + secret("ghp_" + v.alnum(36)),
        "machine ftp.example.com login anonymous password " + secret("hunter2"),
    }});
    docs.append({"kubeconfig", {
        "apiVersion: v1",
        "clusters:",
        "- cluster:",
        "    certificate-authority-data: " + harmless("LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0tCk1JSUMvakNDQWVhZ0F3SUJBZ0lCQURBTkJna3Foa2lHOXcwQkFRc0ZBREFWTVJNd0VRWURWUVFERXdwcmRXSmwK"),
        "    server: https://10.0.0.1:6443",
        "users:",
        "- name: admin",
        "  user:",
        "    client-key-data: " + secret("LS0tLS1CRUdJTiBSU0EgUFJJVkFURSBLRVktLS0tLQpNSUlFb3dJQkFBS0NBUUVB" + v.base64(60)),
        "- name: deployer",
        "  user:",
        "    token: " + secret("eyJhbGciOiJSUzI1NiIsImtpZCI6I" + v.base64url(40) + "." + v.base64url(120) + "." + v.base64url(86)),
        "contexts:",
        "- name: " + harmless("api-" + v.from("bcdfghjklmnpqrstvwxz2456789", 10) + "-" + v.from("bcdfghjklmnpqrstvwxz2456789", 5)),
    }});
    docs.append({"ci", {
        "# .github/workflows/deploy.yml",
        "env:",
        "  NPM_TOKEN: ${{ secrets.NPM_TOKEN }}",
        "  DOCKERHUB_TOKEN: " + secret("dckr_pat_" + v.base64url(27)),
        "jobs:",
        "  deploy:",
        "    runs-on: ubuntu-latest",
        "    steps:",
        "      - uses: actions/checkout@" + harmless(v.hex(40)),
        "      - run: ./deploy.sh --token " + secret("sntrys_" + v.base64(120)),
        "# .gitlab-ci.yml",
        "variables:",
        "  CI_REGISTRY_PASSWORD: \"" + secret(v.password()) + "\"",
        "  RENDER_API_KEY: " + secret("rnd_" + v.alnum(32)),
    }});
    docs.append({"npmrc", {
        "# ~/.npmrc",
        "registry=https://registry.npmjs.org/",
        "//registry.npmjs.org/:_authToken=" + secret("npm_" + v.alnum(36)),
        "//npm.pkg.github.com/:_authToken=" + secret("ghp_" + v.alnum(36)),
        "//nexus.example.com/repository/npm/:_authToken=" + secret(v.uuid()),
        "//registry.example.com/:_password=" + secret(v.base64(16) + "=="),
        "always-auth=true",
        "save-exact=true",
    }});
    docs.append({"python", {
        "import boto3, openai, stripe",
        "from twilio.rest import Client",
        "",
        "client = Client(\"AC" + v.hex(32) + "\", \"" + secret(v.hex(32)) + "\")",
        "s3 = boto3.client(\"s3\", aws_access_key_id=\"" + secret("AKIA" + v.upperDigits(16)) + "\",",
        "                  aws_secret_access_key=\"" + secret(v.base64(40)) + "\")",
        "stripe.api_key = \"" + secret("rk_live_" + v.alnum(99)) + "\"",
        "ai = openai.OpenAI(api_key=\"" + secret("sk-proj-" + v.base64url(48)) + "\")",
        "resp = ai.files.retrieve(\"" + harmless("file-" + v.alnum(22)) + "\")",
        "mock_key = \"" + placeholder("1234567890abcdef") + "\"",
    }});
    docs.append({"javascript", {
        "import Stripe from 'stripe';",
        "import { Octokit } from '@octokit/rest';",
        "const stripe = new Stripe('" + secret("sk_live_" + v.alnum(99)) + "');",
        "const octokit = new Octokit({ auth: '" + secret("ghp_" + v.alnum(36)) + "' });",
        "const sg = require('@sendgrid/mail'); sg.setApiKey('" + secret("SG." + v.base64url(22) + "." + v.base64url(43)) + "');",
        "const sb = createClient('https://" + v.from("abcdefghijklmnopqrst", 20) + ".supabase.co', '"
            + secret("sb_secret_" + v.base64url(32)) + "');",
        "const demo = '" + placeholder("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c") + "';",
        "const masked = '" + placeholder("sk_live_\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022") + "';",
        "<script src=\"https://cdn.example.com/lib.js\" integrity=\"" + harmless("sha384-" + v.base64(64)) + "\"></script>",
    }});
    docs.append({"go", {
        "package main",
        "",
        "client := openai.NewClient(\"" + secret("sk-proj-" + v.base64url(48)) + "\")",
        "api := slack.New(\"" + secret(v.slack()) + "\")",
        "sg := sendgrid.NewSendClient(\"" + secret("SG." + v.base64url(22) + "." + v.base64url(43)) + "\")",
        "gh := github.NewClient(nil).WithAuthToken(\"" + secret("github_pat_11" + v.upperDigits(20) + "_" + v.alnum(59)) + "\")",
        "const buildID = \"" + harmless(v.uuid()) + "\"",
        "var testToken = \"" + placeholder("ghp_************************************") + "\"",
    }});
    docs.append({"java", {
        "public class Notifier {",
        "    static final String ACCOUNT_SID = \"AC" + v.hex(32) + "\";",
        "    static final String AUTH_TOKEN = \"" + secret(v.hex(32)) + "\";",
        "    AWSCredentials creds = new BasicAWSCredentials(\"" + secret("AKIA" + v.upperDigits(16)) + "\", \""
            + secret(v.base64(40)) + "\");",
        "    MailgunClient mg = MailgunClient.config(\"" + secret("key-" + v.hex(32)) + "\");",
        "    String traceId = \"" + harmless(v.hex(32)) + "\";",
        "    String password = \"" + secret("test_1234") + "\";",
        "}",
    }});
    docs.append({"csharp", {
        "var sendGrid = new SendGridClient(\"" + secret("SG." + v.base64url(22) + "." + v.base64url(43)) + "\");",
        "var openAi = new OpenAIClient(\"" + secret("sk-proj-" + v.base64url(48)) + "\");",
        "var conn = \"Server=tcp:shop.database.windows.net,1433;User ID=app;Password=" + secret(v.password())
            + ";Encrypt=True;\";",
        "var blob = new BlobServiceClient(\"DefaultEndpointsProtocol=https;AccountName=shop;AccountKey="
            + secret(v.base64(86) + "==") + ";EndpointSuffix=core.windows.net\");",
        "var tenant = Guid.Parse(\"" + harmless(v.uuid()) + "\");",
    }});
    QStringList pgp{"$ gpg --armor --export-secret-keys " + harmless(v.hex(40).toUpper()),
                    "-----BEGIN PGP PRIVATE KEY BLOCK-----", "", "\x01" "lQdGBG" + v.base64(58)};
    for (int i = 0; i < 5; ++i)
        pgp << v.base64(64);
    pgp << v.base64(28) << "=" + v.base64(4) + "\x03" << "-----END PGP PRIVATE KEY BLOCK-----";
    docs.append({"pgp", pgp});
    docs.append({"ssh", {
        "$ cat ~/.ssh/known_hosts",
        harmless("|1|" + v.base64(27) + "=|" + v.base64(27) + "=") + " ecdsa-sha2-nistp256 "
            + harmless("AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBB" + v.base64(88) + "="),
        "$ cat ~/.ssh/authorized_keys",
        "ssh-rsa " + harmless("AAAAB3NzaC1yc2EAAAADAQABAAABgQ" + v.base64(180)) + " ops@bastion",
        "$ cat ~/.ssh/id_ed25519",
        "-----BEGIN OPENSSH PRIVATE KEY-----",
        "\x01" "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW",
        v.base64(70),
        v.base64(70),
        v.base64(70),
        v.base64(20) + "\x03",
        "-----END OPENSSH PRIVATE KEY-----",
    }});
    docs.append({"dns", {
        "$ dig +short TXT example.com",
        "\"google-site-verification=" + harmless(v.base64url(43)) + "\"",
        "\"facebook-domain-verification=" + harmless(v.from(lower36.toLatin1().constData(), 30)) + "\"",
        "\"v=spf1 include:_spf.google.com ~all\"",
        "$ kubectl get pods -n shop",
        "NAME                                READY   STATUS    RESTARTS   AGE",
        harmless("api-" + v.from("bcdfghjklmnpqrstvwxz2456789", 10) + "-" + v.from("bcdfghjklmnpqrstvwxz2456789", 5))
            + "                1/1     Running   0          3d2h",
        harmless("worker-" + v.from("bcdfghjklmnpqrstvwxz2456789", 10) + "-" + v.from("bcdfghjklmnpqrstvwxz2456789", 5))
            + "             1/1     Running   2          3d2h",
        "$ ipfs add report.pdf",
        "added " + harmless("bafybei" + v.bech32Lower(52)) + "/report.pdf",
    }});
    docs.append({"rows", {
        "$ psql -c 'select * from api_clients' | tail -4",
        "  17 | billing   | " + secret(v.alnum(40)) + " | 2024-03-02",
        "  18 | reporting | " + secret(v.alnum(40)) + " | 2024-05-19",
        "  19 | search    | " + secret(v.alnum(40)) + " | 2024-06-07",
        "(19 rows)",
    }});
    return docs;
}

// Whether a format is kept out of all tuning. The formats are ordered by a
// hash seeded with a fixed number and the first 45 % are held out, so every
// run, every font and every theme hold out the same formats. FNV-1a over
// the name, for the reason given at heldOut().
inline bool formatHeldOut(const QString& format)
{
    static const QStringList held = [] {
        FakeValues unused(0);
        QList<std::pair<std::uint64_t, QString>> order;
        for (const auto& [name, doc] : formatDocuments(unused)) {
            std::uint64_t h = 14695981039346656037ull ^ 65065065u;
            for (const QChar c : name) {
                h ^= c.unicode();
                h *= 1099511628211ull;
            }
            order.append({h, name});
        }
        std::sort(order.begin(), order.end());
        QStringList out;
        for (qsizetype i = 0; i < (order.size() * 45 + 99) / 100; ++i)
            out << order[i].second;
        return out;
    }();
    return held.contains(format);
}

// One character of a laid-out document: what it is and which value it
// belongs to (-1: none).
struct LaidChar {
    QChar c;
    int planted = -1;
};

// A document's visual rows: the characters of each, and the number of the
// source line a row begins (0 for a soft-wrapped continuation).
struct LaidOut {
    QList<QList<LaidChar>> rows;
    QList<int> numbers;
    QList<Planted> planted;
};

// Lays out a marked document, breaking each line into rows no wider than
// `fits` allows (a function of a row's text). With `words`, after the last
// blank of the row when that blank is in its second half, as editors wrap
// words, else inside the word; a terminal breaks where the row is full.
template <typename Fits>
LaidOut layOut(const Document& doc, Fits fits, bool words = true)
{
    LaidOut out;
    int open = 0;
    int current = -1;
    int number = 0;
    for (const QString& source : doc) {
        ++number;
        QList<LaidChar> line;
        for (const QChar c : source) {
            const char16_t u = c.unicode();
            if (u == 1 || u == 2 || u == 4) {
                open = u;
                out.planted.append(Planted{{}, u == 1, u == 4, {}});
                current = int(out.planted.size() - 1);
            } else if (u == 3) {
                open = 0;
                current = -1;
            } else {
                line.append({c, open ? current : -1});
                if (open)
                    out.planted[current].text += c;
            }
        }
        // Wrapped rows start at the line's own indent, as editors wrap.
        qsizetype indent = 0;
        while (words && indent < line.size() && line[indent].c == u' ')
            ++indent;
        bool first = true;
        do {
            QString text;
            qsizetype n = 0;
            qsizetype lastBlank = -1;
            while (n < line.size() && fits(text + line[n].c)) {
                text += line[n].c;
                if (line[n].c == u' ')
                    lastBlank = n;
                ++n;
            }
            if (n == 0 && !line.isEmpty())
                n = 1;
            if (words && n < line.size() && lastBlank >= n / 2)
                n = lastBlank + 1;
            out.rows.append(line.mid(0, n));
            out.numbers.append(first ? number : 0);
            line.remove(0, n);
            if (indent > 0 && indent < n && !line.isEmpty())
                for (qsizetype k = 0; k < indent; ++k)
                    line.prepend({QChar(u' '), -1});
            first = false;
        } while (!line.isEmpty());
    }
    return out;
}

struct EditorStyle {
    QString family;
    int scale = 100;
    FormatTheme theme;
    int firstNumber = 1;
};

// The document in an editor-like text view: a gutter of right-aligned line
// numbers, the text soft-wrapped at 72 average character widths, string
// values coloured.
inline RecallScreen drawEditor(const QString& name, const Document& doc, const EditorStyle& style)
{
    QFont font(style.family);
    font.setPixelSize(13 * style.scale / 100);
    font.setStyleStrategy(QFont::PreferAntialias);
    const QFontMetricsF m(font);
    const double wrapWidth = 72 * m.averageCharWidth();
    LaidOut laid = layOut(doc, [&](const QString& row) { return m.horizontalAdvance(row) <= wrapWidth; });
    const double lineHeight = std::ceil(m.height() * 1.4);
    const double pad = 8.0 * style.scale / 100;
    const double gutter = m.horizontalAdvance(QStringLiteral("0000")) + 3 * pad;
    const QSize size(int(gutter + wrapWidth + 3 * pad), int(laid.rows.size() * lineHeight + 2 * pad));

    RecallScreen screen;
    screen.name = name;
    screen.image = QImage(size, QImage::Format_RGB32);
    screen.image.fill(style.theme.background);
    QPainter p(&screen.image);
    p.setFont(font);
    // The gutter's own shade and its edge, as editors draw them.
    const QColor back(style.theme.background);
    p.fillRect(QRectF(0, 0, gutter - pad, size.height()), back.lightness() > 128 ? back.darker(104) : back.lighter(115));
    for (qsizetype r = 0; r < laid.rows.size(); ++r) {
        const double baseline = pad + r * lineHeight + m.ascent() + (lineHeight - m.height()) / 2;
        if (laid.numbers[r]) {
            const QString number = QString::number(laid.numbers[r] + style.firstNumber - 1);
            p.setPen(QColor(style.theme.gutter));
            p.drawText(QPointF(gutter - 2 * pad - m.horizontalAdvance(number), baseline), number);
        }
        const QList<LaidChar>& row = laid.rows[r];
        QString drawn;
        qsizetype i = 0;
        while (i < row.size()) {
            qsizetype j = i;
            QString run;
            while (j < row.size() && row[j].planted == row[i].planted)
                run += row[j++].c;
            const double x0 = gutter + m.horizontalAdvance(drawn);
            p.setPen(QColor(row[i].planted >= 0 ? style.theme.value : style.theme.text));
            p.drawText(QPointF(x0, baseline), run);
            if (row[i].planted >= 0 && !run.trimmed().isEmpty())
                laid.planted[row[i].planted].boxes << m.tightBoundingRect(run).translated(x0, baseline);
            drawn += run;
            i = j;
        }
    }
    screen.planted = laid.planted;
    return screen;
}

// The document as a real terminal shows it: `columns` wide, long lines
// wrapped by the terminal, in the picture grabbed from the terminal's own
// window (a border of `border` pixels). The values' places follow from the
// character grid; their boxes are the ink inside those cells.
inline RecallScreen terminalGridScreen(const QString& name, const Document& doc, const QImage& grabbed, int columns,
                                       int border)
{
    LaidOut laid = layOut(doc, [columns](const QString& row) { return row.size() <= columns; }, false);
    RecallScreen screen;
    screen.name = name;
    screen.image = grabbed.convertToFormat(QImage::Format_RGB32);
    const double cellWidth = double(screen.image.width() - 2 * border) / columns;
    const double cellHeight = double(screen.image.height() - 2 * border) / std::max<qsizetype>(1, laid.rows.size());
    const QRgb background = screen.image.pixel(0, 0);
    for (qsizetype r = 0; r < laid.rows.size(); ++r) {
        const QList<LaidChar>& row = laid.rows[r];
        for (qsizetype i = 0; i < row.size();) {
            qsizetype j = i;
            while (j < row.size() && row[j].planted == row[i].planted)
                ++j;
            if (row[i].planted >= 0) {
                const QRect cells = QRect(int(border + i * cellWidth), int(border + r * cellHeight),
                                          int(std::ceil((j - i) * cellWidth)), int(std::ceil(cellHeight)))
                                        .intersected(screen.image.rect());
                QRect ink;
                for (int y = cells.top(); y <= cells.bottom(); ++y)
                    for (int x = cells.left(); x <= cells.right(); ++x)
                        if (std::abs(qGray(screen.image.pixel(x, y)) - qGray(background)) > 40)
                            ink |= QRect(x, y, 1, 1);
                if (!ink.isNull())
                    laid.planted[row[i].planted].boxes << QRectF(ink);
            }
            i = j;
        }
    }
    screen.planted = laid.planted;
    return screen;
}

} // namespace tolvan::test
