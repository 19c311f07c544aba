// A maker's computer that accepts the first edit of its inbox (the one of
// --id=<package id> when given) into $HOME/project ($HOME/<name> with
// --into=<name>) as the Edits window does, and is killed (SIGKILL) on the
// way when a step is named:
//   copied     right after the package was copied into the project
//   stats      just before the accept counts the edit
//   card       just before the card is marked accepted
//   remember   just before the package id goes into the accepted list
//   drop       just before the package leaves the inbox
// Without a step the accept runs to its end and the new folder is printed;
// an error sentence goes to stderr with exit code 1.
//
// The test starts it with its own HOME and XDG folders, so the program's own
// stores work on that home's files. The steps are caught where the accept
// calls into other object files: the linker hands those calls to the
// __wrap_ functions below (--wrap, see CMakeLists.txt), so the accept's code
// runs as built.
#include "inbox/BoardStore.h"
#include "inbox/FeedbackInbox.h"
#include "platform/FileSystem.h"
#include "stats/StatsStore.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using tolvan::BoardStore;
using tolvan::FeedbackInbox;
using tolvan::StatsStore;
namespace FileSystem = tolvan::FileSystem;

namespace {

QString stopAt;

void stop(const char* step)
{
    if (stopAt != QLatin1StringView(step))
        return;
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
}

} // namespace

// The real functions, and the wrappers the accept calls instead; a member
// function takes its object first.
extern "C" {
FileSystem::Result __real__ZN6tolvan10FileSystem8copyTreeERK7QStringS3_(const QString& from, const QString& to);
void __real__ZN6tolvan10StatsStore8addEditsEx(StatsStore* self, qint64 count);
void __real__ZN6tolvan10BoardStore8acceptedERK7QStringS3_S3_(BoardStore* self, const QString& id,
                                                             const QString& folder, const QString& project);
void __real__ZN6tolvan13FeedbackInbox8rememberERK7QString(FeedbackInbox* self, const QString& id);
void __real__ZN6tolvan13FeedbackInbox4dropERKNS0_4ItemE(FeedbackInbox* self, const FeedbackInbox::Item& item);

FileSystem::Result __wrap__ZN6tolvan10FileSystem8copyTreeERK7QStringS3_(const QString& from, const QString& to)
{
    FileSystem::Result copied = __real__ZN6tolvan10FileSystem8copyTreeERK7QStringS3_(from, to);
    stop("copied");
    return copied;
}

void __wrap__ZN6tolvan10StatsStore8addEditsEx(StatsStore* self, qint64 count)
{
    stop("stats");
    __real__ZN6tolvan10StatsStore8addEditsEx(self, count);
}

void __wrap__ZN6tolvan10BoardStore8acceptedERK7QStringS3_S3_(BoardStore* self, const QString& id,
                                                             const QString& folder, const QString& project)
{
    stop("card");
    __real__ZN6tolvan10BoardStore8acceptedERK7QStringS3_S3_(self, id, folder, project);
}

void __wrap__ZN6tolvan13FeedbackInbox8rememberERK7QString(FeedbackInbox* self, const QString& id)
{
    stop("remember");
    __real__ZN6tolvan13FeedbackInbox8rememberERK7QString(self, id);
}

void __wrap__ZN6tolvan13FeedbackInbox4dropERKNS0_4ItemE(FeedbackInbox* self, const FeedbackInbox::Item& item)
{
    stop("drop");
    __real__ZN6tolvan13FeedbackInbox4dropERKNS0_4ItemE(self, item);
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tolvan"));
    QString id;
    QString into = QStringLiteral("project");
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        if (arg.startsWith(u"--id="))
            id = arg.mid(5);
        else if (arg.startsWith(u"--into="))
            into = arg.mid(7);
        else
            stopAt = arg;
    }
    FeedbackInbox& inbox = FeedbackInbox::shared();
    const auto chosen = std::find_if(inbox.items().cbegin(), inbox.items().cend(),
                                     [&](const FeedbackInbox::Item& each) { return id.isEmpty() || each.id() == id; });
    if (chosen == inbox.items().cend()) {
        std::fputs("nothing in the inbox\n", stderr);
        return 1;
    }
    const QString project = QDir::homePath() + u'/' + into;
    const FeedbackInbox::Item item = *chosen;
    const auto folder = inbox.accept(item, project);
    if (!folder) {
        std::fprintf(stderr, "%s\n", qPrintable(folder.error()));
        return 1;
    }
    std::printf("%s\n", qPrintable(*folder));
    return 0;
}
