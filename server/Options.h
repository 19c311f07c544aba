#pragma once

#include "server/http/HttpServer.h"
#include "server/routes/Router.h"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace tolvan::server {

// The program's command line. Every option has a default.
struct Options {
    HttpServer::Settings http;
    Router::Settings routes;
    std::string dataFolder;
    // A libpq connection string: the records in PostgreSQL; none: SQLite.
    std::optional<std::string> postgres;
    std::chrono::seconds retention{30 * 86'400};
    // How long an inbox that holds nothing stays after its owner's last
    // request.
    std::chrono::seconds inboxIdle{90 * 86'400};
    std::chrono::seconds janitorEvery{600};
    bool help = false;

    // The options of `arguments` (without the program's name); the reason
    // in one line when one is wrong.
    static std::expected<Options, std::string> parse(const std::vector<std::string>& arguments);
    // What --help prints.
    static std::string helpText();
    // $XDG_DATA_HOME/tolvan-mailbox, else ~/.local/share/tolvan-mailbox.
    static std::string defaultDataFolder();
};

} // namespace tolvan::server
