#pragma once

// nginx from the distribution on a loopback port of its own, run from a
// folder of its own (configuration, logs, temporary files), for the tests
// and benchmarks that put it beside or in front of the mailbox service.
#include "Service.h"
#include "support/postgres/PrivatePostgres.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace tolvan::test {

class Nginx {
public:
    // $TOLVAN_NGINX, else nginx where the distribution puts it; empty when
    // there is none.
    static QString binary()
    {
        const QString named = qEnvironmentVariable("TOLVAN_NGINX");
        if (!named.isEmpty())
            return named;
        return QStandardPaths::findExecutable(QStringLiteral("nginx"), {"/usr/sbin", "/usr/local/sbin"});
    }

    // A port nobody listens on now.
    static quint16 freePort()
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(probe);
        return ntohs(address.sin_port);
    }

    // Its folder holds "www/" for files to serve, and "run/" for the
    // sockets of the services behind it.
    Nginx() : m_port(freePort())
    {
        for (const char* sub : {"www", "tmp", "run"})
            QDir().mkpath(m_dir.path() + '/' + sub);
    }
    ~Nginx() { stop(); }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    quint16 port() const { return m_port; }
    QString folder() const { return m_dir.path(); }
    // Where a service behind it makes its socket `name`.
    QString socketPath(const QString& name) const { return m_dir.path() + "/run/" + name; }

    // The options that make a service listen on the socket at `path` as the
    // sample unit does, given to the group nginx's workers run in: nobody's,
    // when nginx starts as root and hands its work to that user; else the
    // user's own, which the service has anyway.
    static QStringList socketOptions(const QString& path)
    {
        QStringList options{"--listen", "unix:" + path};
        if (::geteuid() == 0)
            if (const passwd* nobody = ::getpwnam("nobody"))
                options << "--socket-group" << QString::number(nobody->pw_gid);
        return options;
    }

    // Starts nginx with `servers` as the inside of its http block ("%PORT%"
    // there is port(), "%FOLDER%" folder()) and waits until its port takes
    // connections. The reason when it does not start.
    QString start(QString servers)
    {
        const QString nginx = binary();
        if (nginx.isEmpty())
            return QStringLiteral("no nginx (scripts/install-deps installs it; TOLVAN_NGINX names another)");
        const QString dir = m_dir.path();
        // Started as root, nginx hands its connections to workers of another
        // user, who must read the files served and write the temporary ones.
        const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                          | QFileDevice::ExeOther;
        QFile::setPermissions(dir, open);
        QFile::setPermissions(dir + "/www", open);
        QFile::setPermissions(dir + "/run", open);
        QFile::setPermissions(dir + "/tmp", open | QFileDevice::WriteGroup | QFileDevice::WriteOther);
        servers.replace(QLatin1String("%PORT%"), QString::number(m_port)).replace(QLatin1String("%FOLDER%"), dir);
        QFile config(dir + "/nginx.conf");
        if (!config.open(QIODevice::WriteOnly))
            return config.errorString();
        config.write(QStringLiteral("worker_processes auto; daemon off; pid %1/nginx.pid; error_log %1/error.log;\n"
                                    "events { worker_connections 4096; }\n"
                                    "http { access_log %1/access.log; client_body_temp_path %1/tmp/body;\n"
                                    "  proxy_temp_path %1/tmp/proxy; fastcgi_temp_path %1/tmp/fastcgi;\n"
                                    "  uwsgi_temp_path %1/tmp/uwsgi; scgi_temp_path %1/tmp/scgi;\n")
                         .arg(dir)
                         .toUtf8()
                     + servers.toUtf8() + "\n}\n");
        config.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(nginx, {"-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log"});
        if (!m_process.waitForStarted(5'000))
            return QStringLiteral("nginx did not start: ") + m_process.errorString();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (m_process.state() != QProcess::Running)
                return QStringLiteral("nginx stopped: ") + QString::fromUtf8(m_process.readAll() + errorLog());
            if (takesConnections())
                return {};
            QThread::msleep(20);
        }
        return QStringLiteral("nginx did not take connections within 10 s: ") + QString::fromUtf8(errorLog());
    }

    void stop() { Service::endProcess(m_process); }

    QByteArray errorLog() const
    {
        QFile file(m_dir.path() + "/error.log");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    bool takesConnections() const
    {
        const int fd = connectTo(m_port);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port;
};

// The sample site as nginx is to run it here: its server block with the
// listening lines and the certificate put aside for a plain loopback port,
// its upstream's socket replaced by the services' `sockets`, and every
// other line as it stands. Empty when the file is not of the shape this
// expects.
inline QString siteOnLoopback(const QStringList& sockets)
{
    QFile file(QStringLiteral(TOLVAN_SOURCE_DIR "/server/deploy/tolvan-mailbox.nginx"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString site;
    bool listening = false;
    int proxied = 0;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        const QString text = line.trimmed();
        if (text.startsWith(QLatin1String("listen "))) {
            if (!listening)
                site += QStringLiteral("    listen 127.0.0.1:%PORT%;\n");
            listening = true;
            continue;
        }
        if (text.startsWith(QLatin1String("ssl_")))
            continue;
        if (text == QLatin1String("server unix:/run/tolvan-mailbox/http.sock;")) {
            for (const QString& socket : sockets)
                site += QStringLiteral("    server unix:%1;\n").arg(socket);
            continue;
        }
        if (text == QLatin1String("proxy_pass http://tolvan_mailbox;"))
            ++proxied;
        site += line + '\n';
    }
    return listening && proxied >= 2 ? site : QString();
}

// What a service past one machine runs as: two instances on one private
// PostgreSQL database and one data folder, behind one nginx made from the
// sample site with both sockets in its upstream. why() is empty once all
// run.
class MailboxesBehindNginx {
public:
    explicit MailboxesBehindNginx(const QString& dataFolder, const QStringList& options = {})
    {
        if (!m_postgres.ready()) {
            m_why = m_postgres.why();
            return;
        }
        const QStringList shared = QStringList{"--postgres", m_postgres.connection()} + options;
        const QStringList sockets{m_nginx.socketPath("first.sock"), m_nginx.socketPath("second.sock")};
        m_first = std::make_unique<Service>(dataFolder, Nginx::socketOptions(sockets[0]) + shared);
        m_second = std::make_unique<Service>(dataFolder, Nginx::socketOptions(sockets[1]) + shared);
        if (!m_first->running() || !m_second->running()) {
            m_why = QStringLiteral("the service did not start: ") + QString::fromUtf8(m_first->log());
            return;
        }
        const QString site = siteOnLoopback(sockets);
        m_why = site.isEmpty() ? QStringLiteral("the sample site file is not of the expected shape") : m_nginx.start(site);
    }

    QString why() const { return m_why; }
    quint16 port() const { return m_nginx.port(); }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port())); }
    Service& first() { return *m_first; }
    Service& second() { return *m_second; }
    PrivatePostgres& postgres() { return m_postgres; }
    Nginx& nginx() { return m_nginx; }

private:
    PrivatePostgres m_postgres;
    // Before the services, whose sockets are in its folder.
    Nginx m_nginx;
    std::unique_ptr<Service> m_first;
    std::unique_ptr<Service> m_second;
    QString m_why;
};

} // namespace tolvan::test
