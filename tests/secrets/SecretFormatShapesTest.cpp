// Shapes that files and SDK calls give credentials as their tools write
// them, the look-alikes beside them, and how the screen and recognition
// break them: a table of lines for the scanner, then lines placed on an
// image for the findings.
#include "secrets/SecretScanner.h"

#include <gtest/gtest.h>

#include <ctime>


using namespace tolvan;

namespace {

constexpr double shapeCharWidth = 8;
constexpr double shapeLineHeight = 16;
const QSize shapeImage(1600, 1200);

OCRLine shapeLine(const QString& raw, double x, double y)
{
    OCRLine l;
    l.raw = raw;
    l.rect = QRectF(x, y, raw.size() * shapeCharWidth, shapeLineHeight);
    l.confidence = 0.9f;
    l.box = [x, y](qsizetype start, qsizetype length) {
        return std::optional<QRectF>(QRectF(x + start * shapeCharWidth, y, length * shapeCharWidth, shapeLineHeight));
    };
    return l;
}

// Whether a hit of the line covers all of `value`.
bool shapeCovered(const QString& text, const QString& value)
{
    const qsizetype at = text.indexOf(value);
    if (at < 0)
        return false;
    for (const SecretScanner::Hit& h : SecretScanner::hits(text))
        if (h.range.start <= at && h.range.end() >= at + value.size())
            return true;
    return false;
}

// Whether any hit of the line touches `value`.
bool shapeTouched(const QString& text, const QString& value)
{
    const qsizetype at = text.indexOf(value);
    for (const SecretScanner::Hit& h : SecretScanner::hits(text))
        if (h.range.start < at + value.size() && h.range.end() > at)
            return true;
    return false;
}

struct ShapeCase {
    const char* line;
    const char* value;
};

} // namespace

TEST(SecretFormatShapes, CredentialsInTheirFormatsOwnShapesAreFound)
{
    const ShapeCase cases[] = {
        // An XML settings file's element named like a secret.
        {"      <password>2SqTQd7WEZ!799</password>", "2SqTQd7WEZ!799"},
        // npm's settings: a token of any shape after a registry's scope.
        {"//nexus.example.com/repository/npm/:_authToken=6f2603a1-be18-461c-a141-18dd6b0370c6",
         "6f2603a1-be18-461c-a141-18dd6b0370c6"},
        {"//registry.example.com/:_password=Kmjkn4kwQSCWV63B==", "Kmjkn4kwQSCWV63B=="},
        // netrc, on its own line (after an editor's line number) and inline.
        {"100   password 590b1e21-74af-4abf-a191-f7cafaa49aa7", "590b1e21-74af-4abf-a191-f7cafaa49aa7"},
        {"machine github.com login ci-bot password Wq3rT8yPz2Lm", "Wq3rT8yPz2Lm"},
        // Keys passed to an SDK client's constructor by position.
        {"client = Client(\"AC4f6ab0e56382e8aaf4cf780ebdba6c43\", \"47d5182486bc392c83c529a621ea4a45\")",
         "47d5182486bc392c83c529a621ea4a45"},
        {"creds = new BasicAWSCredentials(\"AKIA4BUDJKA5ZHNIIZKX\", \"CVRLQG/uersNEG4WI/Ox8lW2pcDIuTevq/fjW9dV\");",
         "CVRLQG/uersNEG4WI/Ox8lW2pcDIuTevq/fjW9dV"},
        // A keyword argument whose string the screen wrapped: no closing quote.
        {"                  aws_secret_access_key=\"8+U+OZlB1Y2SYysAxMhp1ITx75mQj8/", "8+U+OZlB1Y2SYysAxMhp1ITx75mQj8/"},
        // A PEM private key in Base64 once more (a kube config), as read.
        {"    client-key-data: LSOtLS1CRUdJTIBSUOEgUFJJVKFURSBLRVKtLSOtLQpNSUIFb3dJQkFBS0NBUUVB",
         "LSOtLS1CRUdJTIBSUOEgUFJJVKFURSBLRVKtLSOtLQpNSUIFb3dJQkFBS0NBUUVB"},
        // "://" read with a blank before it or a "?" for its colon.
        {"09:14 WARN db: retry postgresql ://svc:Xy7pQ2rT9zKw@db.internal:5432/orders", "Xy7pQ2rT9zKw"},
        {"09:14 WARN db: retry postgresql?//svc:Xy7pQ2rT9zKw@db.internal:5432/orders", "Xy7pQ2rT9zKw"},
        // A stray mark read before a setting's name.
        {"-aws_secret_access_key = \"Qj8sd7Hk2LmNp4Rt6Vw9Xz1Bc3Df5Gh7Jk9Lm2N\"",
         "Qj8sd7Hk2LmNp4Rt6Vw9Xz1Bc3Df5Gh7Jk9Lm2N"},
        // A table row whose header scrolled away: the random value alone.
        {"  18 | reporting | OsOHKqJJgeeYsOgBJiO7AlrRau5VvcXKH0NtheWw | 2024-05-19",
         "OsOHKqJJgeeYsOgBJiO7AlrRau5VvcXKH0NtheWw"},
    };
    for (const ShapeCase& c : cases)
        EXPECT_TRUE(shapeCovered(QString::fromUtf8(c.line), QString::fromUtf8(c.value))) << c.line;
}

TEST(SecretFormatShapes, LookAlikesAndStandInsAreLeftAlone)
{
    const ShapeCase cases[] = {
        // Public values as random as keys.
        {"\"google-site-verification=QSL358OWVjMX8wqGgd9FPBdxFou9tJAzi_THXeUqNjm\"",
         "QSL358OWVjMX8wqGgd9FPBdxFou9tJAzi_THXeUqNjm"},
        {"|1|VmlbmPOgsHYEGTfUJd23IOkVg2F=|5xzFosKFnsr7sf4U5B/Tv5m14CC= ecdsa-sha2-nistp256", "VmlbmPOgsHYEGTfUJd23IOkVg2F"},
        {"added bafybei7y9jly5jujjpmp2ys2j93wjmrcyqtc258m4qtzgs3djx2yr64rej/report.pdf",
         "bafybei7y9jly5jujjpmp2ys2j93wjmrcyqtc258m4qtzgs3djx2yr64rej"},
        {"$ kubectl logs -f token-refresher-7c9fd5b8d4-x2z6f", "token-refresher-7c9fd5b8d4-x2z6f"},
        {"$ gpg --armor --export-secret-keys 19854EE109EB6ADCB54B383DFDDB53A9BCCEB417",
         "19854EE109EB6ADCB54B383DFDDB53A9BCCEB417"},
        {"        signingkey = 82FBCECD627A57F1", "82FBCECD627A57F1"},
        {"resp = ai.files.retrieve(\"file-2b3Cg3J6sVl74Keba62zzg\")", "file-2b3Cg3J6sVl74Keba62zzg"},
        {"      - uses: actions/checkout@1436e027c286f9d68a76a5cb5b2cb05a3d7e53d8", "1436e027c286f9d68a76a5cb5b2cb05a3d7e53d8"},
        // Stand-ins: counting in a key's place, a login's words, documented
        // examples, masks.
        {"mock_key = \"1234567890abcdef\"", "1234567890abcdef"},
        {"https://username:password@example.com", "username:password"},
        {"  \"example\": \"sk_test_4eC39HqLyjWDarjtT1zdp7dc\"", "sk_test_4eC39HqLyjWDarjtT1zdp7dc"},
        {"const demo = 'eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c';",
         "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9"},
        {"var testToken = \"ghp_************************************\"", "ghp_"},
        // A publishable key whose underscores recognition lost.
        {"  \"stripe\": { \"publishableKey\": \"pkliveJuRgWXEAaslYSy7sizfMg8fTDtW7asC", "pkliveJuRgWXEAaslYSy7sizfMg8fTDtW7asC"},
    };
    for (const ShapeCase& c : cases)
        EXPECT_FALSE(shapeTouched(QString::fromUtf8(c.line), QString::fromUtf8(c.value))) << c.line;
    // Beside each look-alike its secret counterpart is still found.
    EXPECT_TRUE(shapeCovered("    String password = \"tq7_Vx92kLm!\";", "tq7_Vx92kLm!"));
    EXPECT_TRUE(shapeCovered("        signing_secret = 82FBCECD627A57F1ab", "82FBCECD627A57F1ab"));
    EXPECT_TRUE(shapeCovered("machine ftp.example.com login ops password hunter2Xq9Lw", "hunter2Xq9Lw"));
    // A weak password is a password all the same.
    EXPECT_TRUE(shapeCovered("    String password = \"test_1234\";", "test_1234"));
    EXPECT_TRUE(shapeCovered("admin_password: password123", "password123"));
    EXPECT_TRUE(shapeCovered("machine ftp.example.com login anonymous password hunter2", "hunter2"));
}

TEST(SecretFormatShapes, AKeyBlockIsCoveredThroughItsChecksumAndEndLine)
{
    QList<OCRLine> lines{shapeLine("-----BEGIN PGP PRIVATE KEY BLOCK-----", 40, 100)};
    double y = 140; // after the armour's blank line
    for (int i = 0; i < 4; ++i, y += 20)
        lines << shapeLine("lQdGBGEJT83iK9ViSwMbwlKoJKCSu9EX5JIqfcoC4LqE9zXKEyALa934/A0FJ+5NY0VT", 40, y);
    lines << shapeLine("=Xk4p", 40, y) << shapeLine("-----END PGP PRIVATE KEY BLOCK-----", 40, y + 20);
    const auto found = SecretScanner::findings(lines, shapeImage);
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(found.first().kind, SecretFinding::Kind::privateKey);
    EXPECT_GE(found.first().rect.bottom(), y + 20 + shapeLineHeight);
}

TEST(SecretFormatShapes, AContinuationGoesOnlyWhereTheValueAboveCanGoOn)
{
    const auto paintedOn = [](const QList<OCRLine>& lines, qsizetype row) {
        const auto found = SecretScanner::findings(lines, shapeImage);
        return std::any_of(found.cbegin(), found.cend(),
                           [&](const SecretFinding& f) { return f.rect.intersects(lines[row].rect.adjusted(2, 2, -2, -2)); });
    };
    // A token of a fixed length, whole on its line: the file name below is
    // not part of it.
    EXPECT_FALSE(paintedOn({shapeLine("GITHUB_TOKEN=ghp_K8UEjap6Cs6bORJAgkqJTTpZST3r2qEeJhr1", 40, 100),
                            shapeLine("package.json", 40, 120)},
                           1));
    // An editor's line number alone below a long value is no piece of it.
    EXPECT_FALSE(paintedOn({shapeLine("OPENAI_API_KEY=sk-proj-Tq8Lm2Xv9Kp4Rw7Yz3Hb6Nc1Jd5Fg0Su8Ea2Wi", 40, 100),
                            shapeLine("42", 40, 120)},
                           1));
    // A value that does go on: a token cut before the user's "@" of a URL.
    EXPECT_TRUE(paintedOn({shapeLine("url = https://x-access-token:ghs_K8UEjap6Cs6bORJAgkqJTTpZST3r", 40, 100),
                           shapeLine("2qEeJhr1@github.com/shop/api.git", 40, 120)},
                          1));
    // The row wrapped off a public value stays readable.
    EXPECT_FALSE(paintedOn({shapeLine("\"integrity\": \"sha512-NJSvwslmZIgHqagJmd69WEkt7TpJHeWfxzi0KDDZBLac", 40, 100),
                            shapeLine("p2proGkJqSveBNwoIO2zNJCSWECqDrH/7MP9EnD3pD==\",", 40, 120)},
                           1));
    EXPECT_FALSE(paintedOn({shapeLine("ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABgQb849lKj8jgcnTXJ1+02n1ON2HlkLhg", 40, 100),
                            shapeLine("QtNRnhBBmTYYYAVEb1zEjqO/d0/GasnUgiAc5SvCd6mMHq0tCKFdlDr0n4xtic43FSYS ops@bastion", 40, 120)},
                           1));
}

TEST(SecretFormatShapes, HugeInputEndsQuickly)
{
    // A line of 100,000 characters, a screen full of Base64 and a key block
    // of 5,000 lines: the step ends well within the capture's wait.
    QList<OCRLine> lines{shapeLine(QString(100000, u'A'), 0, 0)};
    QString base64;
    for (int i = 0; i < 120; ++i)
        base64 += QStringLiteral("Qj8sd7Hk2LmNp4Rt6Vw9Xz1Bc3Df5Gh7Jk9Lm2N+/");
    for (int i = 0; i < 80; ++i)
        lines << shapeLine(base64.first(180), 0, 20 + i * 18);
    lines << shapeLine("-----BEGIN RSA PRIVATE KEY-----", 0, 2000);
    for (int i = 0; i < 5000; ++i)
        lines << shapeLine(base64.first(64), 0, 2020 + i * 18);
    // The work itself is measured, as this thread's processor time: a
    // machine busy with other work stretches the wall-clock time only.
    const auto cpuNow = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    };
    const qint64 start = cpuNow();
    const auto found = SecretScanner::findings(lines, QSize(4000, 100000));
    EXPECT_LT(cpuNow() - start, 6000);
    EXPECT_FALSE(found.isEmpty());
}

TEST(SecretFormatShapes, TheSampleTokenWrappedOverRowsIsLeftAlone)
{
    // The documentation's sample token wrapped where its first row shows
    // only the header and the start of the payload; a real token wrapped
    // the same way is covered.
    const QString sample = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";
    const QString real = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJ1c3JfOWQ4ZjJhIiwic2NvcGUiOiJhZG1pbiIsImlhdCI6MTcxNjIzOTAyMn0.Tq8Lm2Xv9Kp4Rw7Yz3Hb6Nc1Jd5Fg0Su8Ea2WiQx7c";
    for (const bool isSample : {true, false}) {
        const QString token = isSample ? sample : real;
        const QList<OCRLine> rows{shapeLine("const demo = '" + token.first(58), 40, 100),
                                  shapeLine(token.sliced(58, 72), 40, 120), shapeLine(token.sliced(130) + "';", 40, 140)};
        const auto found = SecretScanner::findings(rows, shapeImage);
        const bool firstRowPainted = std::any_of(found.cbegin(), found.cend(), [&](const SecretFinding& f) {
            return f.rect.intersects(QRectF(40 + 20 * shapeCharWidth, 104, 40 * shapeCharWidth, 8));
        });
        EXPECT_EQ(firstRowPainted, !isSample) << token.toStdString();
    }
}

TEST(SecretFormatShapes, RecognitionsMisreadsInsideAKeyKeepItWhole)
{
    const ShapeCase cases[] = {
        // A blank read inside a long hexadecimal key.
        {"TWILIO_AUTH_TOKEN=4604c8231 e3fba5d9c0e1f2a3b4c5d6e7", "4604c8231 e3fba5d9c0e1f2a3b4c5d6e7"},
        // "®" read for a "0".
        {"GITHUB_TOKEN=ghp_K8UEjap6Cs6b\u00AERJAgkqJTTpZST3r2qEeJhr1", "ghp_K8UEjap6Cs6b\u00AERJAgkqJTTpZST3r2qEeJhr1"},
    };
    for (const ShapeCase& c : cases)
        EXPECT_TRUE(shapeCovered(QString::fromUtf8(c.line), QString::fromUtf8(c.value))) << c.line;
    // Words after a short value are not taken in.
    EXPECT_FALSE(shapeTouched("export API_TOKEN=tq7Vx92kLm run deploy", "run deploy"));
}
