#include "secrets/SecretPatterns.h"

#include <gtest/gtest.h>

using namespace tolvan;
using Check = SecretRule::Check;

TEST(SecretPatterns, TablesBuildCleanlyWithTheirCounts)
{
    const SecretPatterns::Tables fresh = SecretPatterns::build();
    EXPECT_TRUE(fresh.problems.isEmpty()) << fresh.problems.join('\n').toStdString();

    EXPECT_EQ(SecretPatterns::prefixed().size(), 110);
    EXPECT_EQ(SecretPatterns::structural().size(), 9);
    EXPECT_EQ(SecretPatterns::headers().size(), 8);
    EXPECT_EQ(SecretPatterns::assignments().size(), 23);
    const auto& all = SecretPatterns::all();
    ASSERT_EQ(all.size(), 150);
    for (const SecretRule& rule : all) {
        EXPECT_TRUE(rule.problem().isEmpty()) << rule.label.toStdString();
        EXPECT_TRUE(rule.regex.isJitCompiled()) << rule.label.toStdString();
    }
}

TEST(SecretPatterns, AllRunsTheTablesInOrderWithTheirLabels)
{
    const auto& all = SecretPatterns::all();
    EXPECT_EQ(all.at(0).label, "Anthropic API key");
    EXPECT_EQ(all.at(1).label, "OpenAI API key");
    EXPECT_EQ(all.at(78).label, "age secret key");
    EXPECT_EQ(all.at(79).label, "Django secret key");
    EXPECT_EQ(all.at(80).label, "HashiCorp Vault token");
    EXPECT_EQ(all.at(101).label, "Neon API key");
    EXPECT_EQ(all.at(106).label, "Resend API key");
    EXPECT_EQ(all.at(109).label, "Render API key");
    QStringList rest;
    for (qsizetype i = 110; i < all.size(); ++i)
        rest << all.at(i).label;
    EXPECT_EQ(rest, QStringList({"JWT",
                                 "Telegram bot token",
                                 "Discord bot token",
                                 "Slack webhook",
                                 "Discord webhook",
                                 "ngrok authtoken",
                                 "private key",
                                 "Azure storage key",
                                 "private key (Base64)",
                                 "Bearer token",
                                 "Basic credentials",
                                 "Authorization header",
                                 "API key header",
                                 "cookie",
                                 "secret in a URL",
                                 "password in a connection string",
                                 "password in a connection string",
                                 "value of a secret-looking name",
                                 "value of a secret-looking name",
                                 "value of a secret-looking name",
                                 "value of a secret-looking name",
                                 "value after a password label",
                                 "secret passed on the command line",
                                 "password passed to curl",
                                 "password passed to curl",
                                 "password passed to mysql",
                                 "password passed on the command line",
                                 "value of a secret-looking name",
                                 "value of a secret-looking name",
                                 "npm registry credential",
                                 "netrc password",
                                 "key passed to an SDK client",
                                 "key passed to an SDK client",
                                 "value of a secret-looking name",
                                 "random value in a table row",
                                 "password in a connection string",
                                 "value of a secret-looking name",
                                 "value of a secret-looking name",
                                 "value of a secret-looking name",
                                 "app password"}));
    EXPECT_EQ(all.at(116).kind, SecretFinding::Kind::privateKey);
    EXPECT_EQ(all.at(125).kind, SecretFinding::Kind::connectionString);
    EXPECT_TRUE(all.at(131).onRawText); // the Cyrillic label rule
}

TEST(SecretPatterns, PrefixedRulesShareTheirShape)
{
    const auto& prefixed = SecretPatterns::prefixed();
    for (qsizetype i = 0; i < prefixed.size(); ++i) {
        const SecretRule& r = prefixed[i];
        SCOPED_TRACE(r.label.toStdString());
        EXPECT_EQ(r.groups, QList<int>{0});
        EXPECT_FALSE(r.nameGroup);
        EXPECT_TRUE(r.extendsToWordEnd);
        EXPECT_FALSE(r.onRawText);
        EXPECT_EQ(r.priority, 3);
        // The last eight entries (eight rules) test randomness and do not survive blanks.
        const bool random = i >= 102;
        EXPECT_EQ(r.check, random ? Check::random(3.0, 0) : Check::none());
        EXPECT_EQ(r.survivesBlanks, !random);
    }
    for (const SecretRule& r : SecretPatterns::structural())
        EXPECT_FALSE(r.extendsToWordEnd);
}

TEST(SecretPatterns, StrictSeparatorsOnlyInTheFirstEntries)
{
    const auto matches = [](qsizetype rule, const QString& text) {
        return SecretPatterns::prefixed().at(rule).regex.matchesIn(text);
    };
    const QString body = "Ab3dE5gH7jK9mN1pQ3rS5tV7wX9zB2cD";
    EXPECT_TRUE(matches(0, "sk-ant-" + body));
    EXPECT_FALSE(matches(0, "sk_ant_" + body)); // strict: a hyphen only
    EXPECT_TRUE(matches(0, "5k-ant-" + body));  // look-alike letters still widen
    // GitHub (loose): underscore or hyphen.
    const qsizetype github = 16;
    ASSERT_EQ(SecretPatterns::prefixed().at(github).label, "GitHub token");
    EXPECT_TRUE(matches(github, "ghp_" + body + "1234"));
    EXPECT_TRUE(matches(github, "ghp-" + body + "1234"));
    EXPECT_FALSE(matches(github, "xghp_" + body + "1234")); // glued to a word
}

TEST(SecretPatterns, KeyBlockMarkersMatchCapitalsOnly)
{
    const auto& begin = SecretPatterns::pemBegin();
    const auto& end = SecretPatterns::pemEnd();
    for (const char* line : {"-----BEGIN PRIVATE KEY-----", "-----BEGIN RSA PRIVATE KEY-----",
                             "-----BEGIN OPENSSH PRIVATE KEY-----", "__BEGIN EC PRIVATE KEY__"})
        EXPECT_TRUE(begin.matchesIn(QString::fromUtf8(line))) << line;
    EXPECT_FALSE(begin.matchesIn(u"-----begin private key-----"));
    EXPECT_FALSE(begin.matchesIn(u"-----BEGIN PUBLIC KEY-----"));
    EXPECT_FALSE(begin.matchesIn(u"-----END PRIVATE KEY-----"));
    EXPECT_TRUE(end.matchesIn(u"-----END OPENSSH PRIVATE KEY-----"));
    EXPECT_FALSE(end.matchesIn(u"-----End Private Key-----"));
}

TEST(SecretPatternsDeathTest, ABrokenTableStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SecretPatterns::Tables broken;
    broken.problems << "secret rule prefixed 1 \"x\": pattern does not compile";
    EXPECT_DEATH(SecretPatterns::requireValid(broken), "");
    SecretPatterns::requireValid(SecretPatterns::Tables{}); // no problems: returns
}

TEST(SecretPatterns, RuleProblemsNameTheFault)
{
    SecretRule rule;
    rule.regex = CompiledPattern("(a)(b", false);
    EXPECT_TRUE(rule.problem().startsWith("pattern does not compile")) << rule.problem().toStdString();

    rule.regex = CompiledPattern("(a)b", false);
    rule.groups = {2};
    EXPECT_TRUE(rule.problem().contains("value group 2")) << rule.problem().toStdString();
    rule.groups = {1};
    rule.nameGroup = 3;
    EXPECT_TRUE(rule.problem().contains("name group 3"));
    rule.nameGroup.reset();
    rule.check = Check::random(3.0, 4);
    EXPECT_TRUE(rule.problem().contains("tested group 4"));
    rule.check = Check::none();
    EXPECT_EQ(rule.problem(), "");
}
