#include "secrets/SecretValidator.h"

#include <gtest/gtest.h>

using namespace tolvan;

namespace {

struct ValueCase {
    const char* value;
    const char* name; // nullptr: no name
    bool quoted;
    bool accepted;
};

} // namespace

TEST(SecretValidator, EntropyAndRandomness)
{
    EXPECT_DOUBLE_EQ(SecretValidator::entropy(u""), 0.0);
    EXPECT_DOUBLE_EQ(SecretValidator::entropy(u"aaaa"), 0.0);
    EXPECT_DOUBLE_EQ(SecretValidator::entropy(u"abcd"), 2.0);
    EXPECT_DOUBLE_EQ(SecretValidator::entropy(u"0123456789abcdef"), 4.0);
    EXPECT_TRUE(SecretValidator::looksRandom(u"a1b2c3d4e5f6g7h8", 3.0));
    EXPECT_FALSE(SecretValidator::looksRandom(u"abcdefghijklmnop", 3.0)); // no number
    EXPECT_FALSE(SecretValidator::looksRandom(u"1234567890123456", 3.0)); // no letter
    EXPECT_FALSE(SecretValidator::looksRandom(u"a1a1a1a1a1a1a1a1", 3.0)); // 1 bit
}

TEST(SecretValidator, AcceptsValue)
{
    const ValueCase cases[] = {
        // length and masks
        {"abc", "password", false, false},
        {"'a1b'", "password", true, false},
        {"********", "password", false, false},
        {"\u2022\u2022\u2022\u2022\u2022\u2022", "password", false, false},
        {"xxxx-xxxx", "token", false, false},
        // placeholders and references
        {"your_api_key", "API_KEY", false, false},
        {"changeme123", "password", false, false},
        {"process.env.TOKEN", "token", false, false},
        {"env.SECRET_KEY", "token", false, false},
        {"config.auth.key", "key", false, false},
        {"${SECRET}", "token", true, false},
        {"{{ token }}", "token", true, false},
        {"<token>", "token", true, false},
        {"%s%d", "token", true, false},
        {"$API_TOKEN", "token", false, false},
        {"true", "secret", false, false},
        {"null", "secret", true, false},
        // denied names
        {"Hx7kP2mQ9z", "max_tokens", false, false},
        {"Hx7kP2mQ9z", "prompt_token_count", false, false},
        {"Hx7kP2mQ9z", "max_token", false, false},
        {"Hx7kP2mQ9z", "token_url", false, false},
        // public ids
        {"pk_live_51Hx7kP2mQ9zAbCd", "stripe_key", false, false},
        {"cus_Hx7kP2mQ9z", "token", false, false},
        // word shapes
        {"hunter", "password", false, false},          // unquoted lower-case word
        {"hunter2x", "password", false, true},         // a digit goes to the final step
        {"hello world", "secret", true, false},        // a phrase
        {"correct horse battery", "PASSWORD", true, true}, // screaming name: ordinary phrase passes
        {"a1 b2 cdef ghij klmn", "secret", true, false},   // three words despite the digits
        {"Hx7k P2mQ", "secret", true, true},
        {"Hx7kP2mQ9z", "secret", true, true},
        {"MAX_RETRIES", "token", true, false},         // a constant's name
        {"some_function", "token", true, false},
        {"getToken", "token", false, false},           // lower camel case
        {"AuthToken", "token", true, false},           // upper camel case after a name
        {"secret_Value_Of_This_Acct", "api_key", false, true}, // identifier of more than 23
        {"secret_Value_Of", "api_key", false, false},
        {"secretValueOfThisAccount", "api_key", false, false}, // lower camel case
        // digits
        {"123456", "password", false, true},
        {"12345", "password", false, false},
        {"123456", "token", false, false},
        {"123456", "app_secret", false, true},
        {"1.2.3", "password", false, false}, // a version
        // links and repeats
        {"https://example.org/a", "token", false, false},
        {"https://u:p@example.org", "token", false, true},
        {"my_token", "my_token", false, false},
        {"eyJhbGciOi", "token", false, false},
    };
    for (const ValueCase& c : cases) {
        const QString value = QString::fromUtf8(c.value);
        const QString nameText = c.name ? QString::fromUtf8(c.name) : QString();
        const auto nameView = c.name ? std::optional<QStringView>(nameText) : std::nullopt;
        EXPECT_EQ(SecretValidator::acceptsValue(value, nameView, c.quoted), c.accepted)
            << c.value << " name " << (c.name ? c.name : "-") << (c.quoted ? " quoted" : "");
    }
}

TEST(SecretValidator, HeaderFlagAndConnectionValues)
{
    EXPECT_FALSE(SecretValidator::acceptsHeaderValue(u"a1b2c"));
    EXPECT_TRUE(SecretValidator::acceptsHeaderValue(u"a1b2c3"));
    EXPECT_FALSE(SecretValidator::acceptsHeaderValue(u"******"));
    EXPECT_FALSE(SecretValidator::acceptsHeaderValue(u"config.auth.value"));
    EXPECT_TRUE(SecretValidator::acceptsHeaderValue(u"Abcdefghijklmnop.qrstuvwxyz"));
    EXPECT_FALSE(SecretValidator::acceptsHeaderValue(u"${TOKEN}"));

    EXPECT_TRUE(SecretValidator::acceptsFlagValue(u"s3cret!"));
    // Weak is not a placeholder: a guessable password is still one.
    for (const char16_t* weak : {u"hunter2", u"Qwerty2024!", u"password123", u"changeit", u"admin"})
        EXPECT_TRUE(SecretValidator::acceptsFlagValue(weak)) << QString::fromUtf16(weak).toStdString();
    EXPECT_FALSE(SecretValidator::acceptsFlagValue(u"\"\""));
    EXPECT_FALSE(SecretValidator::acceptsFlagValue(u"$PASSWORD"));
    EXPECT_FALSE(SecretValidator::acceptsFlagValue(u"xxxxx"));

    EXPECT_TRUE(SecretValidator::acceptsUriPassword(u"s3cr3tPa55"));
    for (const char16_t* weak : {u"postgres", u"ChangeMe", u"ROOT", u"1234", u"{password}", u"<pass>", u"xxxx",
                                 u"getpass.getpass()", u"getSecret()", u"os.getenv(\"DB_PASS\")"})
        EXPECT_FALSE(SecretValidator::acceptsUriPassword(weak));
    // Brackets inside a password are still a password's.
    for (const char16_t* real : {u"Kq7(vLm2)xPz9", u"p4ss(w0rd)", u"(Kq7vLm2xPz9)"})
        EXPECT_TRUE(SecretValidator::acceptsUriPassword(real));
}

TEST(SecretValidator, PlaceholderOrReferenceDependsOnQuoting)
{
    EXPECT_TRUE(SecretValidator::isPlaceholderOrReference(u"getenv(\"X\")", false));
    EXPECT_FALSE(SecretValidator::isPlaceholderOrReference(u"a(b)c", true));
    EXPECT_TRUE(SecretValidator::isPlaceholderOrReference(u"fn(a, b)", true));
    EXPECT_TRUE(SecretValidator::isPlaceholderOrReference(u"~/keys/id", true));
    EXPECT_TRUE(SecretValidator::isPlaceholderOrReference(u"$", false));
    EXPECT_TRUE(SecretValidator::isPlaceholderOrReference(u"%APPDATA%", true));
    EXPECT_TRUE(SecretValidator::isPlaceholderOrReference(u"paste-key-here", true));
    EXPECT_FALSE(SecretValidator::isPlaceholderOrReference(u"Hx7kP2mQ9z", false));
}

TEST(SecretValidator, LooseRandomTokens)
{
    struct Case {
        const char* candidate;
        const char* before;
        bool accepted;
    };
    const Case cases[] = {
        {"Xk9Qm2Lp7Rt4Vb8Nz3Wc6Yd1", "value ", true},    // 24 with capitals: 3.8 needed
        {"Xk9Qm2Lp7Rt4Vb8N", "value ", false},            // 16 without context
        {"Xk9Qm2Lp7Rt4Vb8N", "my token: ", true},         // 16 after a context word
        {"Xk9Qm2Lp7Rt4Vb8Nz3Wc6Yd1==", "value ", true},  // padding counts for nothing
        {"XkQmLpRtVbNzWcYdHgFsJaPe", "value ", false},   // no digits
        {"3f786850e387550fdab836ed7e6dc881de23001b", "commit ", false},         // hex, no context
        {"3fa9c2e7b14d6f08a5c3e9d2b7f41a6c8e0d5b93", "token ", true},          // hex with context
        {"123e4567-e89b-12d3-a456-426614174000", "token ", false},             // UUID
        {"abcdefghijklmnopqrstuvwxyz012345", "value ", false},                 // sequence
        {"src/components/Button12/index", "value ", false},                    // path
        {"order-20240101-1234567-x9", "value ", false},                        // numbered id
        {"aGVsbG8gd29ybGQgdGhpcyBpcyBwcm9zZQ", "value ", false},               // base64 prose
        {"sha256-Xk9Qm2Lp7Rt4Vb8Nz3Wc6Yd1", "value ", false},
        {"cus_Xk9Qm2Lp7Rt4Vb8Nz3Wc6Yd1", "value ", false},
        {"Xk9Qm2Lp7Rt4Vb8Nz3Wc6Yd1", "price_", false},   // follows a public id prefix
        {"pi_Xk9Qm2Lp7Rt4Vb8Nz3Wc6Yd1", "value ", false}, // object id
        {"user_profile_settings_2024", "value ", false},  // wordy identifier
        {"Xk9Qm2Lp7Rt4Vb8N#z3Wc6Yd1", "value ", false},  // forbidden sign
        {"Xk9Qm2Lp7Rt4Vb8Nz3Wc6Yd1Xk9Qm2Lp7Rt4Vb8Nz3Wc6Yd1Xk9Qm2Lp7Rt4Vb8Nz3", "value ", false}, // > 64
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecretValidator::looksLikeRandomToken(QString::fromUtf8(c.candidate), QString::fromUtf8(c.before)),
                  c.accepted)
            << c.candidate << " after \"" << c.before << "\"";
}

TEST(SecretValidator, HashAndBlobLines)
{
    EXPECT_TRUE(SecretValidator::isHashOrBlobLine(u"  \"integrity\": \"sha512-abc\""));
    EXPECT_TRUE(SecretValidator::isHashOrBlobLine(u"<path d=\"M10 10L20 20\"/>"));
    EXPECT_TRUE(SecretValidator::isHashOrBlobLine(u"src: data:image/png;base64,iVBOR"));
    EXPECT_TRUE(SecretValidator::isHashOrBlobLine(u"Resolution: \"lodash@4\""));
    EXPECT_FALSE(SecretValidator::isHashOrBlobLine(u"token = Xk9Qm2Lp7Rt4Vb8Nz3Wc6Yd1"));
}
