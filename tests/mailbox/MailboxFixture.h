#pragma once

// What the mailbox tests share: the test server in this process, a clock
// both sides read, this computer's identity made from the RFC 8032 test key
// in a keyring file of its own, and an invite store over a real
// Invites.json in the test's private home.
#include "exchange/DeviceKeys.h"
#include "exchange/InviteStore.h"
#include "mailbox/Mailbox.h"
#include "mailbox/MailboxRequest.h"
#include "platform/FileKeyring.h"
#include "support/ManualClock.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/mailbox/MailboxServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace tolvan::test {

// RFC 8032, section 7.1, test 1.
inline const QByteArray rfcSecret =
    QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
inline const QString rfcPublic = QStringLiteral("11qYAYKxCrfVS_7TyWQHOg7hcvPapiMlrwIaaPcHURo");

// 2025-03-14 09:00:00 UTC
inline constexpr qint64 startTime = 1'741'942'800;

class MailboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(m_files.add(QStringLiteral("app.tolvan.linux.identity"), QStringLiteral("sign"), rfcSecret),
                  Keyring::Status::success);
        ASSERT_EQ(m_files.add(QStringLiteral("app.tolvan.linux.identity"), QStringLiteral("seal"), QByteArray(32, 's')),
                  Keyring::Status::success);
        DeviceKeys::shared().restart(m_files);
        const QString support = homeDir() + "/.local/share/Tolvan";
        QDir().mkpath(support);
        m_invitesPath = support + "/Invites.json";
        QFile::remove(m_invitesPath);
        m_store = std::make_unique<InviteStore>(m_invitesPath, m_clock);
        configure(m_server.baseUrl());
    }
    void TearDown() override { Mailbox::configure(Mailbox::Config::standard()); }

    void configure(const QUrl& base, std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        Mailbox::Config config;
        config.baseUrl = base;
        config.timeout = timeout;
        config.clock = &m_clock;
        config.invites = [this]() -> InviteStore& { return *m_store; };
        config.webAddress = QStringLiteral("https://x.example");
        config.supportFile = [this](const QString& path) { return m_dir.path() + "/Support/" + path; };
        Mailbox::configure(config);
    }

    // One invite of the maker, made and synced with the service, and the
    // server's log emptied of the sync.
    void syncedInvite()
    {
        const auto made = m_store->make(std::nullopt, QStringLiteral("Review"));
        ASSERT_TRUE(made);
        m_invite = *made;
        ASSERT_EQ(await(Mailbox::syncInvites()), Mailbox::SyncOutcome{});
        m_server.clearLog();
    }

    // Waits for the future the way the program would: the event loop runs
    // until it is finished. One still running after 20 s ends the test
    // there, rather than blocking on its result until the test's time is up.
    template <typename T>
    static T await(QFuture<T> future)
    {
        if (!waitUntil([&] { return future.isFinished(); }, 20'000))
            throw std::runtime_error("a mailbox call did not finish within 20 s");
        return future.result();
    }
    // As await(), for a long chain of requests, each sent once the last is
    // answered: the event loop waits for each event and handles it as it
    // comes, as the program's own loop does. waitUntil() takes a step of
    // such a chain per round and sleeps between rounds; a loaded machine
    // stretches each sleep many times over.
    template <typename T>
    static T awaitChain(QFuture<T> future)
    {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
        if (!future.isFinished())
            throw std::runtime_error("a chain of mailbox calls did not finish within 20 s");
        return future.result();
    }
    static void await(QFuture<void> future) { EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 20'000)); }

    static Mailbox::Outgoing outgoing(QByteArray method, QString path, std::optional<QByteArray> body = std::nullopt,
                                      bool sign = true)
    {
        Mailbox::Outgoing request;
        request.method = std::move(method);
        request.path = std::move(path);
        request.body = std::move(body);
        if (sign)
            request.sign = SigningKey::fromRaw(rfcSecret);
        return request;
    }

    ManualClock m_clock{QDateTime::fromSecsSinceEpoch(startTime, Qt::UTC)};
    MailboxServer m_server{m_clock};
    QTemporaryDir m_dir;
    FileKeyring m_files{m_dir.path() + "/Keyring"};
    QString m_invitesPath;
    std::unique_ptr<InviteStore> m_store;
    Invite m_invite; // made by syncedInvite()
};

} // namespace tolvan::test
