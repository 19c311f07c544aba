// Harmless values and placeholders that stand where a secret would, each
// beside a real secret of the same shape that must still be found.
#include "secrets/SecretScanner.h"
#include "secrets/SecretValidator.h"
#include "secrets/TokenBody.h"

#include <gtest/gtest.h>

using namespace tolvan;
using tolvan::test::body;

namespace {

struct LineCase {
    QString line;
    QString value; // the part of the line a person would call the value
    bool secret;
};

// Whether any hit of the line touches the value.
bool paints(const QString& line, const QString& value)
{
    const qsizetype at = line.indexOf(value);
    EXPECT_GE(at, 0) << qPrintable(value) << " not in " << qPrintable(line);
    for (const SecretScanner::Hit& h : SecretScanner::hits(line))
        if (h.range.start < at + value.size() && at < h.range.end())
            return true;
    return false;
}

void expectPainted(const QList<LineCase>& cases)
{
    for (const LineCase& c : cases)
        EXPECT_EQ(paints(c.line, c.value), c.secret) << qPrintable(c.line);
}

constexpr double decoyCell = 10;
constexpr double decoyRowHeight = 20;
const QSize decoySheet(1600, 900);

// Rows set in a monospace font, one under the other from the same left edge
// (a value the screen wrapped).
QList<OCRLine> wrappedRows(const QStringList& texts, double left = 40)
{
    QList<OCRLine> out;
    double y = 100;
    for (const QString& t : texts) {
        OCRLine l;
        l.raw = t;
        l.rect = QRectF(left, y, decoyCell * double(t.size()), decoyRowHeight);
        l.confidence = 0.9f;
        l.box = [left, y](qsizetype start, qsizetype length) -> std::optional<QRectF> {
            return QRectF(left + decoyCell * double(start), y, decoyCell * double(length), decoyRowHeight);
        };
        out << l;
        y += decoyRowHeight + 6;
    }
    return out;
}

// Whether a finding covers part of row `row`.
bool paintsRow(const QList<OCRLine>& lines, qsizetype row)
{
    for (const SecretFinding& f : SecretScanner::findings(lines, decoySheet))
        if (f.rect.intersects(lines[row].rect.adjusted(0, 4, 0, -4)))
            return true;
    return false;
}

} // namespace

// Public values as random as a key, each beside a secret of its setting.
TEST(SecretDecoys, PublicValuesLeftAndSecretsBesideFound)
{
    const QString cid = "bafybeigdyrzt5sfp7udm7hu76uh7y26nf3efuylqabf3oclgtqy55fbzdi";
    const QString sha1 = "8e5e2f1a0c4b3d6f7a9b0c1d2e3f4a5b6c7d8e9f";
    expectPainted({
        // a content id followed by a path inside it
        {"ipfs cat " + cid + "/readme", cid, false},
        {"curl https://ipfs.io/ipfs/" + cid + "/wiki/index.html", cid, false},
        {"IPFS_API_SECRET=" + body(40, 11), body(40, 11), true},
        // pods a deployment made
        {"api-f23785c7ba-z41aq        1/1     Running   0          3d2h", "api-f23785c7ba-z41aq", false},
        {"worker-7d9b8c6f54-kx2vq   0/1   CrashLoopBackOff   12   40m", "worker-7d9b8c6f54-kx2vq", false},
        {"kubectl create secret generic api --from-literal=token=" + body(32, 12), body(32, 12), true},
        // a domain's verification records
        {"example.com.  3600  IN  TXT  \"google-site-verification=rXOxyZounnZasA8Z7oaD3c14JdjS9aKSWvsR1EbUSIQ\"",
         "rXOxyZounnZasA8Z7oaD3c14JdjS9aKSWvsR1EbUSIQ", false},
        {"@  TXT  \"facebook-domain-verification=q8n2f7x1kz0vb3m9lr4t6yw5hj2c8d\"", "q8n2f7x1kz0vb3m9lr4t6yw5hj2c8d",
         false},
        {"SENDGRID_API_KEY=SG." + body(22, 13) + "." + body(43, 14), body(22, 13), true},
        // a hashed host of known_hosts, its bars read as bars or as "l"
        {"|1|JfKTdBh7rNbXkVAQCRp4OQoPfmI=|USECr3SWf1JUPsms5AqfD5QfxkM= ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkV",
         "USECr3SWf1JUPsms5AqfD5QfxkM", false},
        {"l1lJfKTdBh7rNbXkVAQCRp4OQoPfmI=lUSECr3SWf1JUPsms5AqfD5QfxkM= ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTI",
         "USECr3SWf1JUPsms5AqfD5QfxkM", false},
        // subresource integrity, also with a digit misread as "@"
        {"<script src=\"/app.js\" integrity=\"sha384-oqVuAfXRKap7fdgcCY5uykM6+R9GqQ8K/uxy9rx7HNQlGYl1kPzQho1wx4JwY8wC\">",
         "oqVuAfXRKap7fdgcCY5uykM6", false},
        {"\"integrity\": \"sha512-v2kDEe57lecTulaDIuNTPy3Ry4gLGJ6Z1O3vE1krgXZNrsQ+LFTGHVxVjcXPs17LhbZVGedAJv8XZ1tvj5FvSg==\"",
         "v2kDEe57lecTulaDIuNTPy3Ry4gLGJ6Z1", false},
        {"\"integrity\": \"sha512-v2kDEe57lecTulaDIuNTPy3Ry4gLGJ6Z1@3vE1krgXZNrsQ+LFTGHVxVjcXPs17LhbZVGedAJv8XZ1tvj5FvSg==\"",
         "v2kDEe57lecTulaDIuNTPy3Ry4gLGJ6Z1", false},
        {"//registry.npmjs.org/:_authToken=npm_" + body(36, 15), body(36, 15), true},
        // a publishable key, public by design, also as recognition reads it
        {"const stripe = Stripe('pk_live_" + body(99, 16) + "');", body(99, 16), false},
        {"\"publishableKey\": \"pk_lLive_" + body(60, 17) + "\"", body(60, 17), false},
        {"\"publishableKey\": \"pk_Iive_" + body(60, 17) + "\"", body(60, 17), false},
        {"const stripe = require('stripe')('sk_live_" + body(24, 18) + "');", body(24, 18), true},
        // an action pinned to a commit, its "@" also read as a digit
        {"      - uses: actions/checkout@" + sha1, sha1, false},
        {"      - uses: actions/checkout0" + sha1 + "_", sha1, false},
        {"      - uses: actions/setup-node@l" + sha1.mid(1), sha1.mid(1), false},
        {"      - run: ./deploy.sh --token " + body(40, 19), body(40, 19), true},
        // public keys under their names, and the private ones beside them
        {"PublicKey = " + body(43, 41) + "=", body(43, 41), false},
        {"PrivateKey = " + body(43, 42) + "=", body(43, 42), true},
        {"VAPID_PUBLIC_KEY=BEl62iUYgUivxIkv69yViEuiBIa-Ib9-SkvMeAtA3LFgDzkrxZJjSgSnfckjBJuBkr3qBUYIHBQFLXYp5Nksh8U",
         "BEl62iUYgUivxIkv69yViEuiBIa", false},
        {"VAPID_PRIVATE_KEY=" + body(43, 43), body(43, 43), true},
        {"RECAPTCHA_SITE_KEY=6Lc" + body(37, 44), body(37, 44), false},
        {"RECAPTCHA_SECRET_KEY=6Lc" + body(37, 45), body(37, 45), true},
        {"  \"publicKey\": \"MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA" + body(40, 46), body(40, 46), false},
        {"mail._domainkey  IN  TXT  \"v=DKIM1; k=rsa; p=MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQ" + body(40, 47),
         body(40, 47), false},
        {"SERVICE_KEY=MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQ" + body(40, 48), body(40, 48), true},
        // names of a peer-to-peer network's keys: public
        {"ipfs name resolve k51qzi5uqu5dlvj2baxnqndepeb86cbk3ng7n3i46uzyxzyqj2xjonzllnv0v8",
         "k51qzi5uqu5dlvj2baxnqndepeb86cbk3ng7n3i46uzyxzyqj2xjonzllnv0v8", false},
        {"PeerID: 12D3KooWD3eckifWpRn9wQpMG9R9hX3sD158z7EqHWmweQAJU5SA",
         "12D3KooWD3eckifWpRn9wQpMG9R9hX3sD158z7EqHWmweQAJU5SA", false},
    });
}

// Stand-ins shown where a key or a password would stand, each beside a real
// one of the same vendor's shape.
TEST(SecretDecoys, PlaceholdersLeftAndRealKeysBesideFound)
{
    const QString jwtExample = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwi"
                               "aWF0IjoxNTE2MjM5MDIyfQ.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";
    // as recognition reads it: J for I, 0 for O, a letter doubled
    const QString jwtRead = "eyJhbGci0iJIUZI1NiIsInR5cCI6IkpXVCI9.eyIzdWIi0iIxMjMONTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwi"
                            "aWF0IjoxNTE2MjM5MDIyfQ.SfLKxwRISMeKKF2QT4fwpMeJf36POk6yJV_adQsssw5c";
    const QString jwtReal = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9." + body(60, 21) + "." + body(43, 22);
    expectPainted({
        // masked values
        {"STRIPE_SECRET_KEY=sk_live_\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022",
         "sk_live_", false},
        {"GITHUB_TOKEN=ghp_************************************", "ghp_", false},
        {"SMTP_PASSWORD=*x**x***%", "*x**x***%", false},
        {"SMTP_PASSWORD=x*Kq7vLm2xPz9w", "x*Kq7vLm2xPz9w", true},
        {"curl -H \"Authorization: Bearer sk_live_\u2022\u2022\u2022\u2022\" https://api.stripe.com", "sk_live_", false},
        {"STRIPE_SECRET_KEY=sk_live_" + body(24, 23), body(24, 23), true},
        {"GITHUB_TOKEN=ghp_" + body(36, 24), body(36, 24), true},
        // bullets as recognition reads them, the key's last digits shown
        {"STRIPE_SECRET_KEY=sk_live_seseeeeeeeeeeeee4242", "seseeeeeeeeeeeee4242", false},
        {"STRIPE_SECRET_KEY=sk_live_\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u20224242", "4242", false},
        // the vendors' documented example keys, also misread
        {"stripe.api_key = \"sk_test_4eC39HqLyjWDarjtT1zdp7dc\"", "4eC39HqLyjWDarjtT1zdp7dc", false},
        {"stripe.api_key = \"sk_test_4eC39HqLyjwWDarjtTizdp7dc\"", "4eC39HqLyjwWDarjtTizdp7dc", false},
        {"stripe.api_key = \"sk_test_4eC39HqLyjWDarjt" + body(10, 25) + "\"", body(10, 25), true},
        {"stripe.api_key = 'sk_test_BQokikJOvBiI2HlWgH4olfQ2'", "BQokikJOvBiI2HlWgH4olfQ2", false},
        {"stripe.api_key = \"sk_test_" + body(24, 26) + "\"", body(24, 26), true},
        {"MAILGUN_API_KEY=key-3ax6xnjp29jd6fds4gc373sgvjxteol0", "3ax6xnjp29jd6fds4gc373sgvjxteol0", false},
        {"MAILGUN_API_KEY=key-9f4c1a7e2b8d03f5a6c9e1b7d2f4a8c3", "9f4c1a7e2b8d03f5a6c9e1b7d2f4a8c3", true},
        {"UseDevelopmentStorage=true;AccountName=devstoreaccount1;AccountKey=Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6"
         "IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw==",
         "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6", false},
        {"DefaultEndpointsProtocol=https;AccountName=shop;AccountKey=" + body(86, 28) + "==", body(86, 28), true},
        {"aws_access_key_id = AKIAIOSFODNN7EXAMPLE", "AKIAIOSFODNN7EXAMPLE", false},
        {"aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "wJalrXUtnFEMI", false},
        {"aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEV", "wJalrXUtnFEMI", false},
        {"aws_access_key_id = AKIAIOSFODNN7EXAMPIE", "AKIAIOSFODNN7EXAMPIE", false},
        {"aws_access_key_id = AKIAIOSFODNN7EXAMP1E", "AKIAIOSFODNN7EXAMP1E", false},
        {"aws_access_key_id = AKIAQ3EGT5PLK7WN2XRB", "AKIAQ3EGT5PLK7WN2XRB", true},
        {"aws_secret_access_key = Kx8/" + body(36, 27), body(36, 27), true},
        {"GITHUB_TOKEN=ghp_16C7e42F292c6912E7710c838347Ae178B4a", "16C7e42F292c6912E7710c838347Ae178B4a", false},
        // the well-known example web token, also misread, and a real one
        {"const demo = '" + jwtExample + "';", jwtExample, false},
        {"const demo = '" + jwtRead + "';", jwtRead, false},
        {"const demo = 'eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiYWRtaW4iOnRydWUsImlhdCI6MTUxNjIzOTAyMn0';",
         "eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiYWRtaW4iOnRydWUs", false},
        {"const token = '" + jwtReal + "';", jwtReal, true},
        // weak passwords, also misread, are still passwords: guessable is
        // not harmless
        {"DB_PASSWORD=password123", "password123", true},
        {"password: hunter2", "hunter2", true},
        {"password: hunter2 is the word", "hunter2", true},
        {"пароль: Qwerty2024!", "Qwerty2024!", true},
        {"mysql --user=app --password hunter2 shop", "hunter2", true},
        {"PASSWORD=test_1234", "test_1234", true},
        {"admin_password: passwordi23", "passwordi23", true},
        {"admin_password: Passw0rd!", "Passw0rd!", true},
        {"DB_PASS=pa55w0rd", "pa55w0rd", true},
        {"DATABASE_URL=postgres://myuser:mypassword@localhost:5432/mydb", "mypassword", true},
        {"DB_PASSWORD=Tn3rUzrKbq!x9", "Tn3rUzrKbq!x9", true},
        {"password: 12345678", "12345678", true},
        {"db_password: abcd1234", "abcd1234", true},
        // a word alone after a label is prose, and a placeholder word is
        // no password
        {"POSTGRES_PASSWORD=mysecretpassword", "mysecretpassword", false},
        {"password: supersecret", "supersecret", false},
        {"DB_PASSWORD=changeme", "changeme", false},
        {"mysql --password $DB_PASSWORD shop", "$DB_PASSWORD", false},
        {"mysql --password '********' shop", "********", false},
        // a stand-in phrase, a stand-in in Base64 (a cluster's secret), a
        // value encrypted for the repository
        {"SECRET_KEY=change-this-in-production", "change-this-in-production", false},
        {"JWT_SECRET=replace-with-a-long-random-string", "replace-with-a-long-random-string", false},
        {"JWT_SECRET=" + body(32, 51), body(32, 51), true},
        {"  password: cGFzc3dvcmQxMjM=", "cGFzc3dvcmQxMjM=", true},
        {"  password: S3E3dkxtMnhQejl3", "S3E3dkxtMnhQejl3", true},
        {"    password: ENC[AES256_GCM,data:" + body(24, 52) + "=,iv:" + body(43, 53) + "=,tag:" + body(22, 54)
             + "==,type:str]",
         body(43, 53), false},
        {"admin_password: password7Kq2vX", "password7Kq2vX", true},
        // a counting sequence, and a key of its length
        {"API_KEY=1234567890abcdef", "1234567890abcdef", false},
        {"API_KEY=deadbeefdeadbeefdeadbeef", "deadbeefdeadbeefdeadbeef", false},
        {"API_KEY=a1b2c3a1b2c3a1b2c3a1b2c3", "a1b2c3a1b2c3a1b2c3a1b2c3", false},
        {"API_KEY=l234567890abcdef", "l234567890abcdef", false},
        {"API_KEY=123456789Oabcdef", "123456789Oabcdef", false},
        {"API_KEY=8f2c6a1e9b4d7035", "8f2c6a1e9b4d7035", true},
        // user and password named, not given; a weak pair is given
        {"curl -u username:password https://api.example.com/v1/items", "username:password", false},
        {"DATABASE_URL=postgres://username:password@localhost:5432/app", "password", false},
        {"curl -u admin:admin https://api.example.com/v1/items", "admin:admin", true},
        {"curl -u username:passw0rd https://api.example.com/v1/items", "username:passw0rd", true},
        {"curl -u USER:PASSWORD https://api.example.com/v1/items", "USER:PASSWORD", false},
        {"ftp://myuser:mypassword@files.example.com/pub", "mypassword", true},
        {"Authorization: Basic dXNlcm5hbWU6cGFzc3dvcmQ=", "dXNlcm5hbWU6cGFzc3dvcmQ=", false},
        {"curl -u deploy:Kq7vLm2xPz9w https://api.example.com/v1/items", "Kq7vLm2xPz9w", true},
        {"Authorization: Basic ZGVwbG95OktxN3ZMbTJ4UHo5dw==", "ZGVwbG95OktxN3ZMbTJ4UHo5dw==", true},
        {"DATABASE_URL=postgres://app:Kq7vLm2xPz9w@db.internal:5432/app", "Kq7vLm2xPz9w", true},
    });
}

// Values the screen wrapped: the row below a public value is public, the row
// below a secret is the secret's.
TEST(SecretDecoys, WrappedPublicValuesLeftWrappedSecretsFound)
{
    struct Case {
        QStringList rows;
        bool secondRowPainted; // and every row below it
    };
    const Case cases[] = {
        {{"    \"publishableKey\": \"pk_lLive_" + body(48, 31), body(51, 32) + "\","}, false},
        {{"    \"publishableKey\": \"pk_live_" + body(48, 31), body(51, 32) + "\","}, false},
        {{"    \"secretKey\": \"sk_live_" + body(48, 31), body(51, 32) + "\","}, true},
        {{"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okW", "i0dh2l9GKJl deploy@build-01"},
         false},
        {{"const demo = 'eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwi",
          "aWF0IjoxNTE2MjM5MDIyfQ.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c';"},
         false},
        // a cluster's certificate in Base64, the screen wrapping it; its key
        {{"    certificate-authority-data: LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0tCk1JSUM" + body(20, 55),
          body(50, 56)},
         false},
        {{"    client-key-data: LS0tLS1CRUdJTiBSU0EgUFJJVkFURSBLRVktLS0tLQpNSUlF" + body(30, 57), body(50, 58)}, true},
        // the sample token soft-wrapped over three rows of an editor, misread
        {{"88 const demo = 'eyJhbGci0iJIUZI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIi0iIxMjM0NTY30",
          "DkwIiwibmFtZSI6[kpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ.SflKxwRJSMeK",
          "KF2QT4fwpMeJf36POk6yJV_adQssw5c';"},
         false},
        {{"const demo = 'eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9." + body(50, 33), body(20, 34) + "." + body(43, 35) + "';"},
         true},
    };
    for (const Case& c : cases)
        for (qsizetype r = 1; r < c.rows.size(); ++r)
            EXPECT_EQ(paintsRow(wrappedRows(c.rows), r), c.secondRowPainted) << r << ": " << qPrintable(c.rows.join(u'\n'));
}
