#include "core/Device.h"

#include "platform/SystemFacts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tolvan;

namespace {

// A root folder holding the files SystemFacts reads.
class Tree {
public:
    Tree() { EXPECT_TRUE(m_dir.isValid()); }

    Tree& file(const QString& relative, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return *this;
    }

    // Memory blocks of `blockSize` bytes, the given ones online.
    Tree& memory(const QByteArray& blockSizeHex, const QList<bool>& online)
    {
        file("sys/devices/system/memory/block_size_bytes", blockSizeHex + "\n");
        for (qsizetype i = 0; i < online.size(); ++i)
            file(QStringLiteral("sys/devices/system/memory/memory%1/online").arg(i), online[i] ? "1\n" : "0\n");
        return *this;
    }

    SystemFacts facts() const { return SystemFacts(m_dir.path()); }

private:
    QTemporaryDir m_dir;
};

Device::Facts factsOf(const Tree& tree, const QString& version = "1.4.2", const QString& build = "77")
{
    return Device::facts(tree.facts(), version, build);
}

} // namespace

TEST(Device, ReadsAMachine)
{
    Tree tree;
    tree.file("etc/os-release", "NAME=\"Debian GNU/Linux\"\n# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n")
        .file("sys/class/dmi/id/product_name", "ThinkPad X1 Carbon Gen 11\n")
        .file("proc/cpuinfo",
              "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: 13th Gen Intel(R) Core(TM) i7-1365U\n\n"
              "processor\t: 1\nmodel name\t: something else\n")
        .file("proc/meminfo", "MemTotal:       16303412 kB\nMemFree:        1 kB\n")
        .memory("8000000", QList<bool>(128, true) << false << false);
    const Device::Facts facts = factsOf(tree);
    EXPECT_EQ(facts.value("product"), "ThinkPad X1 Carbon Gen 11");
    EXPECT_EQ(facts.value("chip"), "13th Gen Intel(R) Core(TM) i7-1365U");
    // 128 online blocks of 128 MiB; the offline ones and MemTotal do not count.
    EXPECT_EQ(facts.value("mem"), "16");
    EXPECT_EQ(facts.value("os"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(facts.value("app"), "1.4.2 (77)");
    EXPECT_EQ(Device::summary(facts), "ThinkPad X1 Carbon Gen 11 · 13th Gen Intel(R) Core(TM) i7-1365U · 16 GB");
}

TEST(Device, DeviceTreeModelComesBeforeDmi)
{
    Tree tree;
    tree.file("proc/device-tree/model", QByteArray("Raspberry Pi 5 Model B Rev 1.0\0", 31))
        .file("sys/class/dmi/id/product_name", "Should not show\n");
    EXPECT_EQ(factsOf(tree).value("product"), "Raspberry Pi 5 Model B Rev 1.0");

    Tree boardOnly;
    boardOnly.file("sys/firmware/devicetree/base/model", "Pine64 RockPro64\n");
    EXPECT_EQ(factsOf(boardOnly).value("product"), "Pine64 RockPro64");
}

TEST(Device, MemoryRoundsDownToWholeGibibytes)
{
    struct Case {
        QByteArray blockSizeHex;
        int blocks;
        const char* mem;
    };
    const Case cases[] = {
        {"400000000", 1, "16"}, // 17,179,869,184 bytes
        {"1FFFFFFFF", 1, "7"},  // 8,589,934,591 bytes
        {"8000000", 7, "0"},    // 896 MiB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockSizeHex.constData());
        Tree tree;
        tree.memory(c.blockSizeHex, QList<bool>(c.blocks, true));
        const Device::Facts facts = factsOf(tree);
        EXPECT_EQ(facts.value("mem"), c.mem);
        EXPECT_TRUE(Device::summary(facts).endsWith(QStringLiteral("%1 GB").arg(c.mem)));
    }
}

TEST(Device, MemTotalStandsInWhenMemoryBlocksCannotBeRead)
{
    Tree tree;
    tree.file("proc/meminfo", "MemTotal:       16303412 kB\n"); // a little short of 16 GiB
    EXPECT_EQ(factsOf(tree).value("mem"), "15");

    Tree broken;
    broken.file("sys/devices/system/memory/block_size_bytes", "zz\n").file("proc/meminfo", "MemTotal: 2097152 kB\n");
    EXPECT_EQ(factsOf(broken).value("mem"), "2");
}

TEST(Device, ValuesAreCleaned)
{
    Tree tree;
    tree.file("sys/class/dmi/id/product_name", "Work\tStation\nX\x01" "\xe2\x80\x8b" "9\n") // tab, LF, SOH, ZWSP
        .file("proc/cpuinfo", "model name\t: " + QByteArray(80, 'A') + "\n")
        .file("etc/os-release", "PRETTY_NAME='Bad \xff\xfe UTF-8'\n");
    const Device::Facts facts = factsOf(tree);
    EXPECT_EQ(facts.value("product"), "WorkStationX9");
    EXPECT_EQ(facts.value("chip"), QString(64, 'A'));
    EXPECT_EQ(facts.value("os"), QStringLiteral("Bad \uFFFD\uFFFD UTF-8"));
}

TEST(Device, CleaningRules)
{
    EXPECT_EQ(Device::clean("  padded\t "), "padded");
    EXPECT_EQ(Device::clean(QString(70, 'x') + "\n"), QString(64, 'x'));
    // Characters beyond the basic plane count once and are never split.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x92\xBB");
    EXPECT_EQ(Device::clean(emoji.repeated(70)), emoji.repeated(64));
    EXPECT_EQ(Device::clean("\u00A0\u2003inner\u00A0space\u2003"), "inner\u00A0space");
    EXPECT_EQ(Device::clean("\n\t\r"), "");
}

TEST(Device, MissingFactsAreLeftOut)
{
    Tree empty;
    const Device::Facts none = factsOf(empty, "", "");
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(Device::summary(none), "");

    Tree productOnly;
    productOnly.file("sys/class/dmi/id/product_name", "OptiPlex 7090\n").file("sys/class/dmi/id/other", "x");
    EXPECT_EQ(Device::summary(factsOf(productOnly)), "OptiPlex 7090");
    // A build number that is not known shows as "?".
    EXPECT_EQ(factsOf(productOnly, "2.0", "").value("app"), "2.0 (?)");
    // A value that cleans to nothing is absent, not empty.
    Tree blank;
    blank.file("sys/class/dmi/id/product_name", "\t\n");
    EXPECT_FALSE(factsOf(blank).contains("product"));
}

TEST(Device, OsReleaseQuotingAndFallback)
{
    Tree tree;
    tree.file("usr/lib/os-release", "PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"\n");
    EXPECT_EQ(tree.facts().osPrettyName(), "Say \"hi\" $HOME");

    // /etc/os-release wins, even without the key.
    tree.file("etc/os-release", "NAME=Arch\n");
    EXPECT_EQ(tree.facts().osPrettyName(), "");

    Tree bare;
    bare.file("etc/os-release", "PRETTY_NAME=Gentoo\n");
    EXPECT_EQ(bare.facts().osPrettyName(), "Gentoo");
}

TEST(Device, ThisComputerIsReadOnce)
{
    const Device::Facts& first = Device::facts();
    EXPECT_EQ(&first, &Device::facts());
    // Whatever this machine is, it runs a kernel and has memory.
    EXPECT_TRUE(first.contains("mem"));
}
