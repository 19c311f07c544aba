// The rule tables. Every row here is data; the code at the end compiles the
// rows once and checks them.
#include "secrets/SecretPatterns.h"

#include "core/Log.h"
#include "secrets/OCRFuzzy.h"

#include <QCoreApplication>

#include <cstdlib>

namespace tolvan::SecretPatterns {

namespace {

using Kind = SecretFinding::Kind;
using Check = SecretRule::Check;

// ---------------------------------------------------------------------------
// Vendor prefixes. One rule per prefix (space-separated), all with the same
// label, body and look-ahead. The first four rows keep "_" and "-" literal;
// the last five test the whole match for randomness and do not survive blanks.

struct PrefixedRow {
    const char* label;
    Kind kind;
    const char* prefixes;
    const char* body;
    const char* lookahead = "";
};

constexpr int strictRows = 4;
constexpr qsizetype selfEvidentPrefix = 16;
constexpr int randomRowsFrom = 52;

const PrefixedRow prefixedRows[] = {
    {QT_TRANSLATE_NOOP("SecretPatterns", "Anthropic API key"), Kind::apiKey, "sk-ant-", R"([A-Za-z0-9_\-]{16,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "OpenAI API key"), Kind::apiKey, "sk-proj- sk-svcacct- sk-admin- sk-None-",
     R"([A-Za-z0-9_\-]{20,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "OpenAI API key"), Kind::apiKey, "sk-", R"([A-Za-z0-9]{24,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "OpenRouter API key"), Kind::apiKey, "sk-or-v1-", R"([A-Za-z0-9]{40,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Google API key"), Kind::apiKey, "AIza", R"([A-Za-z0-9_\-]{30,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Google AI Studio key"), Kind::apiKey, "AQ.Ab", R"([A-Za-z0-9_.\-]{25,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Google OAuth client secret"), Kind::token, "GOCSPX-",
     R"([A-Za-z0-9_\-]{24,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Google OAuth token"), Kind::token, "ya29.", R"([A-Za-z0-9_\-]{20,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Hugging Face token"), Kind::token, "hf_", R"([A-Za-z0-9]{30,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Groq API key"), Kind::apiKey, "gsk_", R"([A-Za-z0-9]{44,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Replicate token"), Kind::token, "r8_", R"([A-Za-z0-9]{32,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "xAI API key"), Kind::apiKey, "xai-", R"([A-Za-z0-9]{70,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Perplexity API key"), Kind::apiKey, "pplx-", R"([A-Za-z0-9]{40,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "GitHub token"), Kind::token, "ghp_ gho_ ghu_ ghs_ ghr_",
     R"([A-Za-z0-9]{30,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "GitHub token"), Kind::token, "github_pat_", R"([A-Za-z0-9_]{40,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "GitLab token"), Kind::token, "glpat- gldt- glrt- glptt- glft- glsoat-",
     R"([A-Za-z0-9_.\-]{20,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "npm token"), Kind::token, "npm_", R"([A-Za-z0-9]{30,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Docker token"), Kind::token, "dckr_pat_ dckr_oat_", R"([A-Za-z0-9_\-]{24,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "PyPI token"), Kind::token, "pypi-AgEIcHlwaS5vcmc", R"([A-Za-z0-9_\-]{50,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "AWS access key"), Kind::apiKey, "AKIA ASIA ABIA ACCA", R"([A-Z0-9@&$§|!]{16})",
     R"((?![A-Za-z0-9]))"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Supabase token"), Kind::token, "sbp_", R"([A-Za-z0-9]{36,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Supabase secret key"), Kind::apiKey, "sb_secret_", R"([A-Za-z0-9_\-]{28,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Vercel token"), Kind::token, "vcp_ vci_ vca_ vcr_ vck_ vcs_",
     R"([A-Za-z0-9]{24,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Vercel Blob token"), Kind::token, "vercel_blob_rw_", R"([A-Za-z0-9_]{20,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Netlify token"), Kind::token, "nfp_ nfo_ nfb_ nfu_ nfc_",
     R"([A-Za-z0-9_\-]{32,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Cloudflare token"), Kind::token, "cfat_ cfut_ cfk_", R"([A-Za-z0-9]{40,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "DigitalOcean token"), Kind::token, "dop_v1_ doo_v1_ dor_v1_",
     R"([A-Za-z0-9]{60,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Sentry token"), Kind::token, "sntrys_ sntryu_", R"([A-Za-z0-9+/=_\-]{40,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "PlanetScale token"), Kind::token, "pscale_tkn_ pscale_pw_ pscale_oauth_",
     R"([A-Za-z0-9_=.\-]{32,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Stripe key"), Kind::apiKey, "sk_live_ sk_test_ rk_live_ rk_test_",
     R"([A-Za-z0-9@&$§|!]{16,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Stripe webhook secret"), Kind::token, "whsec_", R"([A-Za-z0-9+/=]{16,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Slack token"), Kind::token, "xoxb- xoxp- xoxa- xoxr- xoxs- xoxe-",
     R"([A-Za-z0-9\-]{10,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Slack app token"), Kind::token, "xapp-", R"([0-9]-[A-Za-z0-9\-]{20,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "SendGrid key"), Kind::apiKey, "SG.",
     R"([A-Za-z0-9_\-]{16,}\.[A-Za-z0-9_\-]{16,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Brevo API key"), Kind::apiKey, "xkeysib-", R"([A-Za-z0-9\-]{40,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Linear API key"), Kind::apiKey, "lin_api_", R"([A-Za-z0-9]{36,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Notion token"), Kind::token, "ntn_", R"([A-Za-z0-9]{40,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "PostHog personal key"), Kind::apiKey, "phx_", R"([A-Za-z0-9_]{43,})"},
    // Bech32 of a file-encryption tool's identity; its public key ("age1…")
    // is not a secret.
    {QT_TRANSLATE_NOOP("SecretPatterns", "age secret key"), Kind::privateKey, "AGE-SECRET-KEY-1", R"([0-9A-Z]{50,})"},
    // A web framework's generated development key: 50 characters of its own
    // alphabet, symbols included ("^" may be read as "~").
    {QT_TRANSLATE_NOOP("SecretPatterns", "Django secret key"), Kind::apiKey, "django-insecure-",
     R"([a-z0-9!@#$%^&*(\-_=+)~]{30,})"},
    // Vendors' published prefixes beside the first tables, each long or
    // odd enough to say what follows on its own.
    {QT_TRANSLATE_NOOP("SecretPatterns", "HashiCorp Vault token"), Kind::token, "hvs. hvb. hvr.",
     R"([A-Za-z0-9_\-]{24,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Shopify token"), Kind::token, "shpat_ shpca_ shppa_ shpss_",
     R"([a-fA-F0-9]{32})", R"((?![A-Za-z0-9]))"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Grafana token"), Kind::token, "glsa_", R"([A-Za-z0-9]{32}_[A-Fa-f0-9]{8})",
     R"((?![A-Za-z0-9]))"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Postman API key"), Kind::apiKey, "PMAK-",
     R"([a-fA-F0-9]{24}-[a-fA-F0-9]{34})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "New Relic API key"), Kind::apiKey, "NRAK-", R"([A-Z0-9]{27})",
     R"((?![A-Za-z0-9]))"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Figma token"), Kind::token, "figd_", R"([A-Za-z0-9_\-]{38,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Heroku API key"), Kind::apiKey, "HRKU-", R"([A-Za-z0-9_\-]{20,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "LangSmith API key"), Kind::apiKey, "lsv2_pt_ lsv2_sk_",
     R"([a-f0-9]{32}_[a-f0-9]{10})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Pinecone API key"), Kind::apiKey, "pcsk_", R"([A-Za-z0-9_]{40,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Doppler token"), Kind::token, "dp.pt. dp.st. dp.sa. dp.ct.",
     R"([A-Za-z0-9]{40,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Square token"), Kind::token, "sq0atp- sq0csp-", R"([A-Za-z0-9_\-]{22,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Neon API key"), Kind::apiKey, "napi_", R"([A-Za-z0-9]{40,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Notion token"), Kind::token, "secret_", R"([A-Za-z0-9]{43})",
     R"((?![A-Za-z0-9]))"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Airtable token"), Kind::token, "pat", R"([A-Za-z0-9]{14}\.[A-Za-z0-9]{40,})"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Twilio API key"), Kind::apiKey, "SK", R"([0-9a-f]{32})",
     R"((?![A-Za-z0-9]))"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Mailgun API key"), Kind::apiKey, "key-", R"([0-9a-f]{32})",
     R"((?![A-Za-z0-9]))"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Resend API key"), Kind::apiKey, "re_",
     R"([A-Za-z0-9]{6,10}_[A-Za-z0-9]{20,28})", R"((?![A-Za-z0-9_]))"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Pulumi token"), Kind::token, "pul-", R"([a-f0-9]{40})", R"((?![A-Za-z0-9]))"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Databricks token"), Kind::token, "dapi", R"([a-f0-9]{32}(?:-[0-9])?)",
     R"((?![A-Za-z0-9]))"},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Render API key"), Kind::apiKey, "rnd_", R"([A-Za-z0-9]{32})",
     R"((?![A-Za-z0-9]))"},
};

// ---------------------------------------------------------------------------
// Literal rules: vendor formats, then headers, then assignments.

struct RuleRow {
    const char* label;
    Kind kind;
    const char* pattern;
    QList<int> groups;
    std::optional<int> nameGroup;
    Check check;
    int priority;
    bool survivesBlanks = false;
    bool onRawText = false;
};

const RuleRow structuralRows[] = {
    // Recognition puts a blank inside a long token now and then; the token
    // is looked for again with the blanks of its line taken out.
    {QT_TRANSLATE_NOOP("SecretPatterns", "JWT"), Kind::token, R"re((?<![A-Za-z0-9_])eyJ[^\s"'`;()\[\]{}<>|]{40,})re",
     {0}, std::nullopt, Check::none(), 3, true},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Telegram bot token"), Kind::token,
     R"re((?<![0-9])([0-9]{7,11}: ?([A-Za-z0-9_\-]{30,40}))(?![A-Za-z0-9_\-]))re", {1}, std::nullopt,
     Check::random(3.0, 2), 3},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Discord bot token"), Kind::token,
     R"re((?<![A-Za-z0-9_\-])([MNO][A-Za-z0-9_\-]{23,25}\.[A-Za-z0-9_\-]{6}\.[A-Za-z0-9_\-]{27,38})(?![A-Za-z0-9_\-]))re",
     {1}, std::nullopt, Check::random(3.0, 1), 3},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Slack webhook"), Kind::token,
     R"re((?i)(https?(?: ?[:?;] ?/ ?/|//)hooks\.slack\.com/(?:services|workflows|triggers)/[A-Za-z0-9+/]{20,}))re", {1}, std::nullopt,
     Check::none(), 3, true},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Discord webhook"), Kind::token,
     R"re((?i)(https?(?: ?[:?;] ?/ ?/|//)(?:(?:ptb|canary)\.)?discord(?:app)?\.com/api/webhooks/[0-9]{17,20}/[A-Za-z0-9_\-]{50,80}))re",
     {1}, std::nullopt, Check::none(), 3, true},
    {QT_TRANSLATE_NOOP("SecretPatterns", "ngrok authtoken"), Kind::token,
     R"re((?i:ngrok)[^\n]{0,60}?(?<![A-Za-z0-9_])([A-Za-z0-9]{27}_[A-Za-z0-9]{20,21})(?![A-Za-z0-9_]))re", {1},
     std::nullopt, Check::none(), 3},
    {QT_TRANSLATE_NOOP("SecretPatterns", "private key"), Kind::privateKey,
     R"re([-_]{2,}\s*BEGIN [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?\s*[-_]{0,}[^\n]*)re", {0}, std::nullopt, Check::none(), 3},
    // A cloud storage or message-bus connection string's key: Base64 of 32
    // or 64 bytes after its field name, up to the field's end, so that a
    // character recognition misread inside it does not cut it short.
    {QT_TRANSLATE_NOOP("SecretPatterns", "Azure storage key"), Kind::apiKey,
     R"re((?i)(?<![A-Za-z0-9])(?:AccountKey|SharedAccessKey)\s?=\s?([A-Za-z0-9+/][^\s;"'<>]{29,}))re", {1}, std::nullopt,
     Check::random(3.0, 1), 3},
    // A PEM private key put into Base64 once more, as configuration files
    // carry it (a kube config's "client-key-data", a CI variable): the
    // Base64 of "-----BEGIN " and, in any of its three alignments, of
    // "PRIVATE KEY". Recognition reads a "0" of it as "O" or "@" and an "i"
    // as "I" or "l"; a certificate's ("…BDRVJUSUZJQ0FURS…") is left alone.
    {QT_TRANSLATE_NOOP("SecretPatterns", "private key (Base64)"), Kind::privateKey,
     R"re((?i)(?<![A-Za-z0-9+/])LS[0O@]tLS1CRUdJT[il1I|][A-Za-z0-9+/]{0,12}?(?:UFJJVkFURSBLRV|QUk[lI1]WQVRFIEtFW|BSSVZBVEUgS[0O@]VZ)[A-Za-z0-9+/=]*)re",
     {0}, std::nullopt, Check::none(), 3, true},
};

const RuleRow headerRows[] = {
    {QT_TRANSLATE_NOOP("SecretPatterns", "Bearer token"), Kind::token,
     R"re((?i)\bbearer\s+([A-Za-z0-9._~+/=\-]{16,}))re", {1}, std::nullopt, Check::none(), 3},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Basic credentials"), Kind::password,
     R"re((?i)\bbasic\s+([A-Za-z0-9+/=]{16,}))re", {1}, std::nullopt, Check::none(), 3},
    {QT_TRANSLATE_NOOP("SecretPatterns", "Authorization header"), Kind::token,
     R"re((?i)\bauthorization["']?\s*[:=]\s*["']?(?:(?:bearer|basic|token|apikey|api-key)\s+)?([A-Za-z0-9._~+/=\-]{8,}))re",
     {1}, std::nullopt, Check::headerValue(), 2},
    {QT_TRANSLATE_NOOP("SecretPatterns", "API key header"), Kind::apiKey,
     R"re((?i)\b(?:x-api-key|x-auth-token|x-access-token|x-goog-api-key|apikey|api-key|ocp-apim-subscription-key)["']?\s*[:=]\s*["']?([A-Za-z0-9._~+/=\-]{16,}))re",
     {1}, std::nullopt, Check::headerValue(), 2},
    {QT_TRANSLATE_NOOP("SecretPatterns", "cookie"), Kind::token,
     R"re((?i)\b(?:set-)?cookie["']?\s*:\s*["']?([^\r\n"'=]{0,80}=[^\r\n"']{6,}))re", {1}, std::nullopt,
     Check::headerValue(), 2},
    {QT_TRANSLATE_NOOP("SecretPatterns", "secret in a URL"), Kind::token,
     R"re((?i)[?&;,]\s?((?:[a-z0-9_.-]*[_.-])?(?:key|apikey|token|secret|password|passwd|pwd|auth|sig|signature))=([^&\s"'#;,]{6,})(?=[&\s"'#;,]|$))re",
     {2}, 1, Check::nameValue(false), 2},
    // Recognition may put a blank inside or before "://" ("postgresql: //",
    // "https ://"), read its colon as "?" or ";" or lose it ("postgres//"), read an "l" of the scheme as "]" or "|",
    // put a blank after the user's colon or before the "@" of a host name,
    // and split the last few digits or marks of the password off with a
    // blank.
    {QT_TRANSLATE_NOOP("SecretPatterns", "password in a connection string"), Kind::connectionString,
     R"re((?i)\b[a-z][a-z0-9+.\-\]|]{1,20}(?: ?[:?;] ?/ ?/|//)[^\s:/@'"`<>]{0,80}: ?([^\s'"`<>/]{3,200}(?: [^\sA-Za-z'"`<>/:@]{1,3})?)(?:@| @(?=[A-Za-z0-9\-]+[.:]))[^\s'"`<>]+)re", {1},
     std::nullopt, Check::uriPassword(), 2},
    // The password field of a key=value connection string
    // ("Server=db;User Id=app;Password=…;"): a field after a ";", or the
    // first field with another after it. Alone on its line, "password = …"
    // is an assignment in code or a setting, whose value the assignment
    // rules judge.
    {QT_TRANSLATE_NOOP("SecretPatterns", "password in a connection string"), Kind::connectionString,
     R"re((?i)(?:(?<=;)\s?|(?:^|(?<=["'\s]))(?=(?:password|pwd)\s?=\s?[^;"'\s<>]{3,200}\s?;\s?[A-Za-z][A-Za-z0-9 _]{0,40}=))(?:password|pwd)\s?=\s?([^;"'\s<>]{3,200})(?=\s?;|["']|\s|$))re",
     {1}, std::nullopt, Check::uriPassword(), 2},
};

const RuleRow assignmentRows[] = {
    // Recognition may read a blank inside a long key ("4604c8231 e3fba…"):
    // up to three pieces with a digit, each after one blank, still belong
    // to the value.
    {QT_TRANSLATE_NOOP("SecretPatterns", "value of a secret-looking name"), Kind::password,
     R"re((?<![A-Za-z0-9_])(?:export\s+|set\s+)?(?=[A-Z0-9_]*(?:PASSWORD|PASSWD|SECRET|TOKEN|CREDENTIAL|API_HASH|_KEY(?![A-Z0-9])|(?<![A-Z0-9])PASS(?![A-Z0-9])|(?<![A-Z0-9])PWD(?![A-Z0-9])))([A-Z][A-Z0-9_]*)\s*=\s*["']?((?:[A-Za-z0-9+/=_\-]{8,}(?: (?=[A-Za-z+/=]*[0-9])[A-Za-z0-9+/=]{4,}){1,3}(?![^\s"']))|[^\s"']{4,}))re",
     {2}, 1, Check::nameValue(false), 2},
    {QT_TRANSLATE_NOOP("SecretPatterns", "value of a secret-looking name"), Kind::password,
     R"re((?<![A-Za-z0-9_])(?:export\s+|set\s+)?(?=[A-Z0-9_]*(?:PASSWORD|PASSWD|SECRET|TOKEN|CREDENTIAL|API_HASH|_KEY(?![A-Z0-9])|(?<![A-Z0-9])PASS(?![A-Z0-9])|(?<![A-Z0-9])PWD(?![A-Z0-9])))([A-Z][A-Z0-9_]*)\s*=\s*(?:"(?:"(?=[^"\s]))?([^"\n]{4,})(?:"|$)|'([^'\n]{4,})(?:'|$)))re",
     {2, 3}, 1, Check::nameValue(true), 2},
    {QT_TRANSLATE_NOOP("SecretPatterns", "value of a secret-looking name"), Kind::password,
     R"re((?i)(?:(?<![A-Za-z0-9_./@?&:=\-])|(?<=^[-~=]))([A-Za-z0-9_.-]*(?:password|passwd|passphrase|pwd|secret|token|api[_-]?key|apikey|access[_-]?key|private[_-]?key|auth[_-]?key|credentials?|(?<![a-z])(?:pass|psk)(?![a-z])|(?:become|ssh|db|vault|sudo|root|admin|smtp|mail)pass(?![a-z]))[A-Za-z0-9_.-]*)["']?\]?\s*(?::=|=>|[:=])\s*(?:"(?:"(?=[^"\s]))?([^"\n]{4,})(?:"|$)|'([^'"\n]{4,})(?:['"]|$)|`([^`\n]{4,})`))re",
     {2, 3, 4}, 1, Check::nameValue(true), 2},
    {QT_TRANSLATE_NOOP("SecretPatterns", "value of a secret-looking name"), Kind::password,
     R"re((?i)(?:(?<![A-Za-z0-9_./@?&:=\-])|(?<=^[-~=]))([A-Za-z0-9_.-]*(?:password|passwd|passphrase|pwd|secret|token|api[_-]?key|apikey|access[_-]?key|private[_-]?key|credentials?|(?<![a-z])(?:pass|psk)(?![a-z])|(?:become|ssh|db|vault|sudo|root|admin|smtp|mail)pass(?![a-z]))[A-Za-z0-9_.-]*)\s*(?::\s*|=(?!=)\s*)((?:[A-Za-z0-9+/_\-]{8,}(?: (?=[A-Za-z+/=]*[0-9])[A-Za-z0-9+/=]{4,}){1,3}(?=\s|$))|[^\s"'#,;{}\[\]$<>=](?:[^\s#,;]|#(?=[^\s#])){3,})(?=;?(?:\s|$)))re",
     {2}, 1, Check::nameValue(false), 2},
    // The only rule on the line as recognized: normalizing would turn these
    // Cyrillic words into Latin letters.
    {QT_TRANSLATE_NOOP("SecretPatterns", "value after a password label"), Kind::password,
     R"re((?i)(?:^|[\s,;(])(?:пароль|парол[ьяию]|секрет\w*|токен\w*|ключ\w*)\s*(?::|=)\s*["']?([^\s"',;]{4,}))re", {1},
     std::nullopt, Check::nameValue(false), 2, false, true},
    {QT_TRANSLATE_NOOP("SecretPatterns", "secret passed on the command line"), Kind::password,
     R"re((?i)(?<![A-Za-z0-9])--?(?:[a-z0-9]+[-_])*(?:password|passwd|pwd|secret|token|api-?key|access-?key|auth-?key|private-?key)(?:=|\s+)["']?([^\s"'=-][^\s"']*))re",
     {1}, std::nullopt, Check::flagValue(), 2},
    {QT_TRANSLATE_NOOP("SecretPatterns", "password passed to curl"), Kind::password,
     R"re((?i)\bcurl\b[^\n]*?(?:\s|(?<=curl))(?:-u|--user)[\s=]+["']?[^\s:"']+:([^\s"']{3,}))re", {1}, std::nullopt,
     Check::flagValue(), 2},
    {QT_TRANSLATE_NOOP("SecretPatterns", "password passed to curl"), Kind::password, R"re(\s-u\s+[^\s:]+:([^\s]{3,}))re",
     {1}, std::nullopt, Check::flagValue(), 2},
    {QT_TRANSLATE_NOOP("SecretPatterns", "password passed to mysql"), Kind::password,
     R"re((?i:\b(?:mys[qga]l(?:dump|admin|sh)?|mariadb)\b)[^\n|;&]*?\s-p["']?([^\s"'-][^\s"']*))re", {1}, std::nullopt,
     Check::flagValue(), 2},
    {QT_TRANSLATE_NOOP("SecretPatterns", "password passed on the command line"), Kind::password,
     R"re((?i:\bsshpass\b|\bdocker\s+login\b|\bredis-cli\b)[^\n|;&]*?\s(?:-p|-a|--password)[\s=]+["']?([^\s"']{3,}))re",
     {1}, std::nullopt, Check::flagValue(), 2},
    // A setting of an XML configuration file: <add key="SmtpPassword" value="…"/>,
    // <property name="password" value="…"/>, <entry key="db.password">…</entry>,
    // <string name="api_key">…</string>, also where recognition lost the
    // blanks between its words.
    {QT_TRANSLATE_NOOP("SecretPatterns", "value of a secret-looking name"), Kind::password,
     R"re((?i)<(?:add|property|param|setting|entry|constant|string|item|env)\s*(?:key|name)\s?=\s?"([^"\n]{0,60}(?:password|passwd|pwd|secret|token|api[_-]?key|accountkey|accesskey|credential)[^"\n]{0,60})"\s*(?:value\s?=\s?"([^"\n]{4,})"|>\s*([^<>\n]{4,}?)\s*</))re",
     {2, 3}, 1, Check::nameValue(true), 2},
    // An element of an XML settings file named like a secret:
    // <password>…</password>, <apiToken>…</apiToken>.
    {QT_TRANSLATE_NOOP("SecretPatterns", "value of a secret-looking name"), Kind::password,
     R"re((?i)<(?=[A-Za-z_])([A-Za-z0-9_:.\-]*(?:password|passwd|pwd|secret|token|api[_-]?key|accesskey|credential)[A-Za-z0-9_.\-]*)>\s*([^<>\s][^<>
]{3,}?)\s*</)re",
     {2}, 1, Check::nameValue(true), 2},
    // The credentials of a package registry in npm's settings, after the
    // registry's scope ("//registry.npmjs.org/:_authToken=…") or alone;
    // the value may have any shape (a UUID for some registries).
    {QT_TRANSLATE_NOOP("SecretPatterns", "npm registry credential"), Kind::token,
     R"re((?i)(?:(?<=:)_?|^_)(?:authToken|auth|password)\s?=\s?["']?([^\s"']{8,}))re", {1}, std::nullopt,
     Check::flagValue(), 2},
    // The password of a netrc entry: "password …" on its own line (perhaps
    // after an editor's line number) or after "login …" of the same machine.
    {QT_TRANSLATE_NOOP("SecretPatterns", "netrc password"), Kind::password,
     R"re((?i)(?:^\s*(?:[0-9]{1,5}\s+)?|\blogin\s+\S+\s+)password\s+([^\s"']{4,})(?=\s|$))re", {1}, std::nullopt,
     Check::flagValue(), 2},
    // A key passed to an SDK client's constructor or set-up call as a
    // positional string: Client("AC…", "<auth token>"), new Stripe('…'),
    // require('twilio')('AC…', '…'), Twilio.init("AC…", "…"),
    // slack.New("…"), mailgun.NewMailgun("example.com", "…"),
    // AwsBasicCredentials.create("AKIA…", "…"), and the pair of a basic
    // authentication, auth=("api", "…"). Either of the
    // first two arguments, when random; an id or a digest in hexadecimal of
    // another length than a key's 32 digits, and a UUID, are left.
    {QT_TRANSLATE_NOOP("SecretPatterns", "key passed to an SDK client"), Kind::apiKey,
     R"re((?:(?:Client|Credentials?|Auth|Api|API|Sdk|SDK)(?:\.create)?|\bauth\s*=\s*|\bnew\s+[A-Z][A-Za-z0-9_]*|\b[Nn]ew[A-Z]?[A-Za-z0-9]*|\.[Ii]nit|\brequire\(\s*["'][A-Za-z0-9@/_.\-]+["']\s*\))\s*\(\s*["'](?![0-9a-fA-F]{8}-[0-9a-fA-F]{4}-)(?![0-9a-fA-F]{16,31}["']|[0-9a-fA-F]{40}["']|[0-9a-fA-F]{64}["'])([A-Za-z0-9+/=_\-]{16,})["'])re",
     {1}, std::nullopt, Check::random(3.0, 1), 2},
    {QT_TRANSLATE_NOOP("SecretPatterns", "key passed to an SDK client"), Kind::apiKey,
     R"re((?:(?:Client|Credentials?|Auth|Api|API|Sdk|SDK)(?:\.create)?|\bauth\s*=\s*|\bnew\s+[A-Z][A-Za-z0-9_]*|\b[Nn]ew[A-Z]?[A-Za-z0-9]*|\.[Ii]nit|\brequire\(\s*["'][A-Za-z0-9@/_.\-]+["']\s*\))\s*\(\s*["'][^"'\n]{1,120}["']\s*,\s*["'](?![0-9a-fA-F]{8}-[0-9a-fA-F]{4}-)(?![0-9a-fA-F]{16,31}(?:["']|$)|[0-9a-fA-F]{40}(?:["']|$)|[0-9a-fA-F]{64}(?:["']|$))([A-Za-z0-9+/=_\-]{16,})(?:["']|$))re",
     {1}, std::nullopt, Check::random(3.0, 1), 2},
    // A key given to a setter or option named for it: WithAPIKey("…"),
    // setApiKey('…'), .apiKey("…"), .token("…"). A getter's argument is a
    // name, not a value.
    {QT_TRANSLATE_NOOP("SecretPatterns", "value of a secret-looking name"), Kind::password,
     R"re((?i)(?<![A-Za-z0-9_])((?:set|with|use)?_?(?:api_?key|auth_?token|access_?token|token|secret(?:_?key)?|password|credentials?))\s*\(\s*(?:"([^"\s]{4,})"|'([^'\s]{4,})'))re",
     {2, 3}, 1, Check::nameValue(true), 2},
    // A cell of a table whose header scrolled off ("17 | billing | <key> |
    // 2024-03-02"): a whole cell of a token's length in both cases of
    // letters and with a digit, between bars as read (normalizing would turn
    // them into letters) and padded with blanks as table printers pad them.
    // Hashes and UUIDs, in one case, and the unpadded fields of a hashed
    // known_hosts line stay.
    {QT_TRANSLATE_NOOP("SecretPatterns", "random value in a table row"), Kind::token,
     R"re((?<=\|)[ \t]+(?=[A-Za-z0-9+/_\-]*[a-z])(?=[A-Za-z0-9+/_\-]*[A-Z])(?=[A-Za-z0-9+/_\-]*[0-9])([A-Za-z0-9+/_\-]{20,64}={0,2})(?:[ \t]+\||[ \t]*$))re",
     {1}, std::nullopt, Check::random(3.0, 1), 2, false, true},
    // A line of a database client's password file (.pgpass):
    // host:port:database:user:password, "*" standing for any field. The
    // port is a number or "*" and the names start with a letter, so that
    // an account line of /etc/passwd or an IPv6 address is left.
    {QT_TRANSLATE_NOOP("SecretPatterns", "password in a connection string"), Kind::connectionString,
     R"re(^\s*(?:[0-9]{1,5}\s+)?[A-Za-z0-9_.\-*\[\]]+:(?:[0-9]{2,5}|\*):[A-Za-z_*][^:\s]*:[A-Za-z_*][^:\s]*:([^\s:]{4,})\s*$)re",
     {1}, std::nullopt, Check::uriPassword(), 2},
    // A registry login in a container client's settings
    // ("auth": "<Base64 of user:password>", "identitytoken": "…").
    {QT_TRANSLATE_NOOP("SecretPatterns", "value of a secret-looking name"), Kind::password,
     R"re((?i)"(auth|identitytoken)"\s*:\s*"([A-Za-z0-9+/=_.\-]{12,})")re", {2}, 1, Check::nameValue(true), 2},
    // A value set by a secret-looking name in code: os.Setenv("API_TOKEN",
    // "…"), props.setProperty("mail.smtp.password", "…"),
    // headers.Add("X-Api-Key", "…"). A getter's default is left.
    {QT_TRANSLATE_NOOP("SecretPatterns", "value of a secret-looking name"), Kind::password,
     R"re((?i)\b(?:set\w*|putenv|put|add|header|append)\s*\(\s*["']([A-Za-z0-9_.\-]*(?:password|passwd|pwd|secret|token|api[_-]?key|apikey|access[_-]?key|private[_-]?key|auth[_-]?key|credentials?)[A-Za-z0-9_.\-]*)["']\s*,\s*(?:"([^"\n]{4,})"|'([^'\n]{4,})'))re",
     {2, 3}, 1, Check::nameValue(true), 2},
    // The same on a command line: a literal of a cluster's secret
    // ("--from-literal=password=…") and a cloud client's stored key
    // ("aws configure set aws_secret_access_key …").
    {QT_TRANSLATE_NOOP("SecretPatterns", "value of a secret-looking name"), Kind::password,
     R"re((?i)(?:--from-literal[= ]|\baws\s+configure\s+set\s+(?=(?:[\w.]+\.)?aws_))([A-Za-z0-9_.\-]*(?:password|passwd|pwd|secret|token|api[_-]?key|apikey|access[_-]?key|private[_-]?key|auth[_-]?key|credentials?)[A-Za-z0-9_.\-]*)[= ]["']?([^\s"']{4,}))re",
     {2}, 1, Check::nameValue(false), 2},
    {QT_TRANSLATE_NOOP("SecretPatterns", "app password"), Kind::password,
     R"re((?i)(?:pass(?:word)?|pwd|smtp|mail)[A-Za-z0-9_]*\s*[:=]\s*["']?([a-z]{4}(?: [a-z]{4}){3})["']?(?![A-Za-z]))re",
     {1}, std::nullopt, Check::none(), 2},
};

// ---------------------------------------------------------------------------
// The marker lines of a private-key block. Unlike the key rule above they
// take neither the block word nor the rest of the line.

constexpr const char* pemBeginPattern = R"re([-_]{2,}\s*BEGIN [A-Z0-9 ]*PRIVATE KEY\s*[-_]{0,})re";
constexpr const char* pemEndPattern = R"re([-_]{2,}\s*END [A-Z0-9 ]*PRIVATE KEY\s*[-_]{0,})re";

constexpr qsizetype prefixedCount = 110;
constexpr qsizetype structuralCount = 9;
constexpr qsizetype headerCount = 8;
constexpr qsizetype assignmentCount = 23;

// ---------------------------------------------------------------------------

void checkRule(const SecretRule& rule, const QString& table, qsizetype index, QStringList& problems)
{
    const QString problem = rule.problem();
    if (!problem.isEmpty())
        problems << QStringLiteral("secret rule %1 %2 \"%3\": %4").arg(table).arg(index + 1).arg(rule.label, problem);
}

// The prefix as a pattern fragment with its look-alikes. Text recognition
// often loses the underscores of a prefix in several parts ("sk live",
// "sklive" for "sk_live_"), so there, where the parts themselves leave no
// doubt, a separator may also be missing; a prefix of one part keeps it.
// It also reads a narrow "l" inside a prefix twice now and then
// ("sk_lLive_"); past the first two characters, which the scanner's quick
// test reads as single characters, an "l" may stand twice.
QString fuzzyPrefix(const QString& prefix, bool strict)
{
    QString fragment;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        fragment += OCRFuzzy::prefix(prefix.sliced(i, 1), strict);
        if (i >= 2 && prefix[i] == u'l')
            fragment += QStringLiteral("{1,2}");
    }
    const qsizetype separators = prefix.count(u'_') + prefix.count(u'-');
    if (!strict && separators >= 2)
        fragment.replace(QStringLiteral("[_\\-]"), QStringLiteral("[_\\-]?"));
    return fragment;
}

QList<SecretRule> prefixedRules(QStringList& problems)
{
    QList<SecretRule> rules;
    int row = 0;
    for (const PrefixedRow& entry : prefixedRows) {
        const bool strict = row < strictRows;
        const bool random = row >= randomRowsFrom;
        const QStringList prefixes = QString::fromUtf8(entry.prefixes).split(u' ', Qt::SkipEmptyParts);
        for (const QString& prefix : prefixes) {
            SecretRule rule;
            rule.label = QString::fromUtf8(entry.label);
            rule.kind = entry.kind;
            // A long prefix says enough on its own: it is found even where
            // recognition glued a stray glyph to it ("AAGE-SECRET-KEY-1…").
            const QString wordStart =
                prefix.size() >= selfEvidentPrefix ? QString() : QStringLiteral("(?<![A-Za-z0-9_])");
            rule.regex = CompiledPattern(wordStart + fuzzyPrefix(prefix, strict)
                                             + QString::fromUtf8(entry.body) + QString::fromUtf8(entry.lookahead),
                                         true);
            rule.groups = {0};
            rule.extendsToWordEnd = true;
            rule.check = random ? Check::random(3.0, 0) : Check::none();
            rule.priority = 3;
            rule.survivesBlanks = !random;
            checkRule(rule, QStringLiteral("prefixed"), rules.size(), problems);
            rules << rule;
        }
        ++row;
    }
    return rules;
}

template <size_t N>
QList<SecretRule> literalRules(const RuleRow (&rows)[N], const QString& table, QStringList& problems)
{
    QList<SecretRule> rules;
    for (const RuleRow& row : rows) {
        SecretRule rule;
        rule.label = QString::fromUtf8(row.label);
        rule.kind = row.kind;
        rule.regex = CompiledPattern(QString::fromUtf8(row.pattern), false);
        rule.groups = row.groups;
        rule.nameGroup = row.nameGroup;
        rule.onRawText = row.onRawText;
        rule.check = row.check;
        rule.priority = row.priority;
        rule.survivesBlanks = row.survivesBlanks;
        checkRule(rule, table, rules.size(), problems);
        rules << rule;
    }
    return rules;
}

void checkCount(const QList<SecretRule>& rules, qsizetype expected, const QString& table, QStringList& problems)
{
    if (rules.size() != expected)
        problems << QStringLiteral("secret rules %1: %2 rules, expected %3").arg(table).arg(rules.size()).arg(expected);
}

CompiledPattern marker(const char* pattern, const QString& name, QStringList& problems)
{
    CompiledPattern compiled(QString::fromUtf8(pattern), false);
    if (!compiled.isValid())
        problems << QStringLiteral("secret marker %1: pattern does not compile: %2").arg(name, compiled.errorString());
    return compiled;
}

const Tables& builtTables()
{
    static const Tables tables = [] {
        Tables t = build();
        requireValid(t);
        return t;
    }();
    return tables;
}

} // namespace

Tables build()
{
    Tables t;
    t.prefixed = prefixedRules(t.problems);
    t.structural = literalRules(structuralRows, QStringLiteral("structural"), t.problems);
    t.headers = literalRules(headerRows, QStringLiteral("headers"), t.problems);
    t.assignments = literalRules(assignmentRows, QStringLiteral("assignments"), t.problems);
    checkCount(t.prefixed, prefixedCount, QStringLiteral("prefixed"), t.problems);
    checkCount(t.structural, structuralCount, QStringLiteral("structural"), t.problems);
    checkCount(t.headers, headerCount, QStringLiteral("headers"), t.problems);
    checkCount(t.assignments, assignmentCount, QStringLiteral("assignments"), t.problems);
    t.pemBegin = marker(pemBeginPattern, QStringLiteral("begin"), t.problems);
    t.pemEnd = marker(pemEndPattern, QStringLiteral("end"), t.problems);
    return t;
}

void requireValid(const Tables& tables)
{
    if (tables.problems.isEmpty())
        return;
    for (const QString& problem : tables.problems)
        Log::write(Log::Level::error, Log::Category::privacy, problem);
    Log::flush();
    std::abort();
}

const QList<SecretRule>& prefixed() { return builtTables().prefixed; }
const QList<SecretRule>& structural() { return builtTables().structural; }
const QList<SecretRule>& headers() { return builtTables().headers; }
const QList<SecretRule>& assignments() { return builtTables().assignments; }
const CompiledPattern& pemBegin() { return builtTables().pemBegin; }
const CompiledPattern& pemEnd() { return builtTables().pemEnd; }

const QList<SecretRule>& all()
{
    static const QList<SecretRule> rules = [] {
        const Tables& t = builtTables();
        return t.prefixed + t.structural + t.headers + t.assignments;
    }();
    return rules;
}

} // namespace tolvan::SecretPatterns
