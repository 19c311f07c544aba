// tolvan-mailbox: the mailbox service of Tolvan's review mode.
#include "server/Janitor.h"
#include "server/Log.h"
#include "server/Options.h"
#include "server/auth/ClientAddress.h"
#include "server/http/HttpServer.h"
#include "server/routes/Router.h"
#include "server/store/Blobs.h"
#include "server/store/PostgresStore.h"
#include "server/store/SqliteStore.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

int refuse(const std::string& why)
{
    std::fprintf(stderr, "tolvan-mailbox: %s\n", why.c_str());
    return 2;
}

// Every connection is a descriptor: take as many as the system allows.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// What the records of one SQLite instance may still take once its disk is
// full: deletes, revocations and signing times for many hours of work.
constexpr std::uint64_t spareForRecords = std::uint64_t(8) << 20;

void sayWhatAFullDiskStops(const tolvan::server::Blobs& blobs, std::uint64_t floor)
{
    const std::optional<std::uint64_t> free = blobs.freeBytes();
    // All but full is under the floor uploads must leave, or (with a lower
    // floor, none at all even) under the room the records want.
    if (!free || *free >= std::max(floor, spareForRecords))
        return;
    // The spare room is missing where it was meant to be kept: the records
    // have only what their own files hold.
    const bool spareMissing = blobs.heldBack() > 0;
    const std::string owners = spareMissing ? std::string(", deletes and revocations go on only while the records' "
                                                          "own files and their last room have room (none kept spare)")
                                            : std::string(", deleted, and invites revoked");
    const std::string left = std::to_string(*free) + " bytes free";
    if (*free < floor)
        tolvan::server::logLine("the disk has " + left + ", under the " + std::to_string(floor >> 20)
                                + " MB uploads must leave: uploads are refused (no_space) until it has room; "
                                  "packages can still be listed and fetched"
                                + owners);
    else
        tolvan::server::logLine("the disk has " + left + ", all but full (uploads must leave "
                                + std::to_string(floor >> 20)
                                + " MB): once it is full, uploads and whatever else adds to the records are refused "
                                  "(no_space) until it has room; packages can still be listed and fetched"
                                + owners);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace tolvan::server;
    const auto options = Options::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!options)
        return refuse(options.error());
    if (options->help) {
        std::fputs(Options::helpText().c_str(), stdout);
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();

    std::string error;
    // Locks the folder first: a second instance on SQLite records stops here
    // before it touches anything of the first.
    const std::unique_ptr<FileBlobs> blobs =
        FileBlobs::open(options->dataFolder, &error, options->postgres.has_value());
    if (!blobs)
        return refuse(error);
    if (!options->postgres) {
        // The records share the packages' disk: some room is kept for them.
        blobs->keepSpare(spareForRecords);
        blobs->tendSpare(options->routes.minFreeBytes);
    }
    const std::unique_ptr<Store> store =
        options->postgres ? std::unique_ptr<Store>(PostgresStore::open(*options->postgres, &error))
                          : std::unique_ptr<Store>(SqliteStore::open(
                                options->dataFolder + "/mailbox.sqlite3", &error,
                                SqliteStore::Opening{blobs->folder(), options->routes.maxSkewSeconds}));
    if (!store)
        return refuse(error);

    // In the data folder rather than the records: every instance shares the
    // folder as it shares the records, and a copy of the database alone
    // then holds digests nobody can turn back into addresses.
    Router::Settings routes = options->routes;
    bool saltLasts = true;
    bool saltMade = false;
    const std::optional<std::string> salt =
        loadAddressSalt(blobs->folder(), options->dataFolder, &error, &saltLasts, &saltMade);
    if (!salt)
        return refuse(error);
    routes.addressSalt = *salt;
    const std::string saltPath = options->dataFolder + "/address-salt";
    // What a records' database that lost its salt can still do.
    const std::string wayOut = "copy the file from the data folder of an instance that runs; where none has it "
                               "any more, run `DELETE FROM address_salt` in the database, and the next instance "
                               "to start gives the records its own (each client's daily counts start again)";
    if (options->postgres) {
        // Instances on other folders must count each client as one: the
        // records keep the digest of the first salt they were used with (a
        // deployment from before they did gives them its own).
        if (!saltLasts)
            return refuse(saltPath + ": no room to make it, and instances on PostgreSQL must share one: " + wayOut);
        auto& shared = static_cast<PostgresStore&>(*store);
        try {
            const std::string digest = saltDigest(*salt);
            if (shared.addressSalt(digest) != digest)
                return refuse(saltPath
                              + (saltMade ? " was not there, and the one made now is not the salt the records in "
                                            "PostgreSQL count client addresses under: "
                                          : " is not the salt the records in PostgreSQL count client addresses "
                                            "under: give every instance the same file: ")
                              + wayOut);
        } catch (const std::exception& failure) {
            return refuse(std::string("PostgreSQL: ") + failure.what());
        }
    } else if (saltMade) {
        // Records kept under a salt that is gone: their counts of client
        // addresses no longer meet anybody.
        const std::int64_t counts =
            static_cast<SqliteStore&>(*store).addressCountsOn(std::time(nullptr) / 86'400);
        if (counts >= 0)
            logLine(saltPath + " was not there: a new salt is made, and the " + std::to_string(counts)
                    + " counts of client addresses the records hold for today were kept under the salt that was "
                      "lost: every address and network starts its day again (to keep them, stop the service and "
                      "put the lost file back)");
    }

    Janitor janitor(*store, *blobs, options->retention, options->janitorEvery, options->inboxIdle,
                    options->routes.feedbackInbox.value_or(std::string()));
    janitor.removeStrays();
    Router router(*store, *blobs, routes);
    HttpServer::Settings http = options->http;
    // Requests nobody signs may wait long on the records (on rows others
    // hold): they hold at most half the connections to PostgreSQL, and
    // the owners' requests always have the rest.
    if (options->postgres)
        http.strangerWorkers =
            std::clamp(http.strangerWorkers, 1, std::max(1, static_cast<PostgresStore&>(*store).connections() / 2));
    HttpServer server(router, *blobs, http);
    const auto port = server.listen();
    if (!port)
        return refuse(port.error());
    janitor.start();

    sayWhatAFullDiskStops(*blobs, options->routes.minFreeBytes);
    // The first line on the standard output says where the service is, so
    // whoever started it with port 0 learns the port.
    std::string where;
    if (options->http.tcp) {
        std::printf("listening on http://%s:%u/v1\n", options->http.host.c_str(), unsigned(*port));
        where = options->http.host + ':' + std::to_string(*port);
    }
    for (const std::string& socket : options->http.sockets) {
        std::printf("listening on unix:%s\n", socket.c_str());
        where += (where.empty() ? "unix:" : " and unix:") + socket;
    }
    std::fflush(stdout);
    logLine("tolvan-mailbox listening on " + where + ", data in " + options->dataFolder
            + (options->postgres ? ", records in PostgreSQL" : ""));
    server.run();
    return 0;
}
