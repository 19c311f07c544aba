/*
 * Turns the program's arguments into an Options value and builds the --help text. helpText() reads
 * a default-constructed Options, so the defaults it prints are the ones parse() starts from.
 * parse() walks the arguments once, accepting "--name value" and "--name=value". It checks each
 * value against its own range or format and stops at the first bad one, returning the reason as
 * one line. The per-address and per-/48 byte quotas are set only after the loop, because their
 * defaults depend on the final --max-stored-mb whatever order the options came in.
 */
#include "server/Options.h"

#include "server/auth/Signature.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include <grp.h>

namespace tolvan::server {
namespace {

// The whole of `text` must be a base-10 integer within [least, most]. from_chars stops at the
// first character that is not a digit, so "12x" leaves `end` short of the text and is refused, as
// are " 5", "+5" and the empty string. A leading '-' parses but then falls below any non-negative
// `least`. The message names the option and its range.
std::expected<long long, std::string> number(const std::string& option, const std::string& text, long long least,
                                             long long most)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        return std::unexpected(option + " takes a whole number from " + std::to_string(least) + " to "
                               + std::to_string(most) + ", not \"" + text + "\"");
    return value;
}

// A group name or number this system knows.
bool isGroup(const std::string& name)
{
    // A name made only of digits counts as a group id and is accepted without a lookup, so any
    // number passes.
    unsigned number = 0;
    if (const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
        !name.empty() && error == std::errc() && end == name.data() + name.size())
        return true;
    // getgrnam_r fills `entry` from `scratch` and sets `found` only when the group exists. A zero
    // return with a null `found` means no such group.
    std::vector<char> scratch(16 * 1024);
    group entry{};
    group* found = nullptr;
    return !name.empty() && ::getgrnam_r(name.c_str(), &entry, scratch.data(), scratch.size(), &found) == 0 && found;
}

} // namespace

std::string Options::defaultDataFolder()
{
    // Only an absolute XDG_DATA_HOME is used; an empty or relative one falls through to HOME. With
    // HOME unset or empty the folder is relative to the working directory:
    // "./.local/share/tolvan-mailbox".
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::string(data) + "/tolvan-mailbox";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/tolvan-mailbox";
}

std::string Options::helpText()
{
    // The --address-mb and --network-mb defaults are derived in parse() after the loop, not stored
    // in the defaults. That is why the text describes them in words instead of printing numbers.
    const Options defaults;
    const HttpServer::Settings& http = defaults.http;
    const Router::Settings& routes = defaults.routes;
    const Store::Quotas& quotas = routes.quotas;
    return "Usage: tolvan-mailbox [option]...\n"
           "The mailbox service of Tolvan's review mode: it keeps inboxes, invite tokens, sealed\n"
           "packages, replies and short links, and checks every signature. Plain HTTP: put a\n"
           "proxy with TLS (nginx) in front of it for anything but this computer.\n"
           "\n"
           "  --listen ADDRESS:PORT     where to take connections (default "
           + http.host + ':' + std::to_string(http.port)
           + ")\n"
             "  --listen unix:PATH        take them on a Unix-domain socket made there (mode 0660)\n"
             "                            instead, or as well when --listen also names a TCP\n"
             "                            address. Whoever connects to it is the proxy: give the\n"
             "                            socket to the proxy's group alone (--socket-group)\n"
             "  --socket-group GROUP      the group of the sockets (default: the service's own)\n"
             "  --data FOLDER             the database and the packages (default "
           + defaultDataFolder()
           + ")\n"
             "  --postgres CONNECTION     keep the records in PostgreSQL instead (a libpq connection\n"
             "                            string), for several instances of the service; the\n"
             "                            packages stay under --data, which they all must share\n"
             "                            (default: none, SQLite under --data)\n"
             "  --proxy ADDRESS           a proxy in front over TCP, whose X-Forwarded-For is\n"
             "                            believed and whose connections are not capped per\n"
             "                            address (default: none, every TCP peer is the client).\n"
             "                            Mind that any local user can connect from 127.0.0.1 and is\n"
             "                            then believed too: a proxy on this machine connects by a\n"
             "                            socket of --listen unix:PATH instead\n"
             "  --feedback-inbox ID       the inbox that takes the developer's feedback\n"
             "                            (default: none, feedback is refused)\n"
             "  --daily-packages N        packages one invite may post per day (default "
           + std::to_string(quotas.dailyPackages)
           + ")\n"
             "  --daily-feedback N        feedback messages one sender, and one client address,\n"
             "                            may post per day (default "
           + std::to_string(quotas.dailyFeedback)
           + ")\n"
             "  --address-packages N      packages and feedback one client address may post per day\n"
             "                            (default "
           + std::to_string(quotas.addressPackages)
           + ")\n"
             "  --inbox-packages N        packages an inbox may hold (default "
           + std::to_string(quotas.inboxPackages)
           + ")\n"
             "  --address-inboxes N       inboxes one client address may register per day (default "
           + std::to_string(quotas.addressInboxes)
           + ")\n"
             "  --address-records N       invite tokens, replies, links and new stats days one client\n"
             "                            address may store per day (default "
           + std::to_string(quotas.addressRecords)
           + ")\n"
             "  --address-mb N            megabytes one client address may store per day in all:\n"
             "                            packages, feedback, replies and links, and "
           + std::to_string(Store::recordCharge)
           + " bytes\n"
             "                            for each of them and each new inbox, invite token and\n"
             "                            stats day\n"
             "                            (default: 1 % of --max-stored-mb, and at least one\n"
             "                            package of the largest size)\n"
             "  --network-mb N            the same for one IPv6 /48, whatever /64s in it the\n"
             "                            requests come from (default: three times --address-mb)\n"
             "  --inbox-mb N              megabytes of packages, replies and links an inbox may hold\n"
             "                            (default "
           + std::to_string(quotas.inboxBytes >> 20)
           + ")\n"
             "  --inbox-tokens N          live invite tokens an inbox may hold (default "
           + std::to_string(quotas.inboxTokens)
           + ")\n"
             "  --max-stored-mb N         megabytes the service holds in all, packages and database\n"
             "                            (default "
           + std::to_string(quotas.storedBytes >> 20)
           + ")\n"
             "  --retention-days N        days packages and replies are kept (default "
           + std::to_string(defaults.retention.count() / 86'400)
           + ")\n"
             "  --inbox-idle-days N       days an inbox with no live invite token and no package\n"
             "                            stays after its owner's last request (default "
           + std::to_string(defaults.inboxIdle.count() / 86'400)
           + ")\n"
             "  --max-connections N       connections at once (default "
           + std::to_string(http.maxConnections)
           + ")\n"
             "  --max-per-address N       connections at once from one address (default "
           + std::to_string(http.maxPerAddress)
           + ")\n"
             "  --buffer-mb N             megabytes the buffers of all connections may hold: heads\n"
             "                            as they arrive and the bodies read to memory; past them\n"
             "                            a request is told the service is busy (default "
           + std::to_string(http.bufferBytes >> 20)
           + ")\n"
             "  --min-upload-rate BYTES   the slowest average a body may arrive at, per second,\n"
             "                            after "
           + std::to_string(http.uploadGrace.count()) + " s (default " + std::to_string(http.minUploadBytesPerSecond)
           + ")\n"
             "  --rate-per-address N      requests per second from one address (default "
           + std::to_string(int(routes.ratePerAddress))
           + ")\n"
             "  --unsigned-rate-per-address N\n"
             "                            of those, on the routes nobody signs: uploads, feedback,\n"
             "                            links, stats (default "
           + std::to_string(int(routes.unsignedRatePerAddress))
           + ")\n"
             "  --rate-per-key N          requests per second signed by one key, or uploads with one\n"
             "                            invite (default "
           + std::to_string(int(routes.ratePerKey))
           + ")\n"
             "                            (bursts of four seconds' worth are taken; each instance\n"
             "                            of the service counts its own)\n"
             "  --min-free-mb N           uploads, new inboxes, replies, links and stats are refused\n"
             "                            while the disk has less free (with --postgres uploads\n"
             "                            alone); an owner's new invite token may take half of it\n"
             "                            (default "
           + std::to_string(routes.minFreeBytes >> 20)
           + ")\n"
             "  --threads N               network threads (default 0: one per core)\n"
             "  --help                    this text\n"
             "\n"
             "Limits per address count an IPv6 client by its /64, --network-mb by its /48.\n"
             "Client addresses reach the records only as digests under a secret made at the\n"
             "first start, the file address-salt in the data folder.\n"
             "Request heads must arrive within "
           + std::to_string(http.headerDeadline.count()) + " s, a body may pause "
           + std::to_string(http.idleRead.count()) + " s, an idle connection stays "
           + std::to_string(http.keepAlive.count())
           + " s. Bodies: packages and feedback\n"
             "up to "
           + std::to_string(Router::maxPackageBytes) + " bytes, /stats " + std::to_string(Router::maxStatsBytes)
           + ", everything else " + std::to_string(Router::maxJsonBytes) + ".\n";
}

std::expected<Options, std::string> Options::parse(const std::vector<std::string>& arguments)
{
    Options options;
    // The data folder depends on the environment, so it is set here rather than as a member's
    // default.
    options.dataFolder = defaultDataFolder();
    bool listened = false;
    // Kept apart from the quotas until every option is read, so that an unset one can fall back to
    // a value computed from the final --max-stored-mb.
    std::optional<std::int64_t> addressBytes, networkBytes;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool hasValue = false;
        // The name is split at its first '=', so a value may itself hold '='. For example,
        // "--postgres=host=a dbname=b" gives name "--postgres" and value "host=a dbname=b".
        // Arguments not starting with "--" are never split.
        if (const std::size_t equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        // --help does not end the loop, so later arguments are still checked and a wrong one still
        // fails the parse. "--help=x" also counts as help, because only the name is compared.
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        static const char* const valued[] = {"--listen", "--socket-group", "--buffer-mb", "--data", "--postgres", "--proxy", "--feedback-inbox", "--daily-packages",
                                             "--inbox-packages", "--retention-days", "--max-connections",
                                             "--max-per-address", "--min-upload-rate", "--threads",
                                             "--rate-per-address", "--unsigned-rate-per-address",
                                             "--rate-per-key", "--min-free-mb", "--daily-feedback",
                                             "--address-packages", "--inbox-mb", "--inbox-tokens",
                                             "--max-stored-mb", "--address-inboxes", "--address-records",
                                             "--inbox-idle-days", "--address-mb", "--network-mb"};
        // Every option except help takes a value. Anything not in this list is refused, including
        // a bare word with no dashes.
        if (std::find(std::begin(valued), std::end(valued), name) == std::end(valued))
            return std::unexpected("unknown option \"" + arguments[i] + "\" (see --help)");
        if (!hasValue) {
            if (i + 1 >= arguments.size())
                return std::unexpected(name + " needs a value");
            // The next argument is taken as the value even when it looks like an option: "--data
            // --help" makes the data folder "--help".
            value = arguments[++i];
        }
        // The first --listen turns off the default TCP address. If every --listen names a unix:
        // path, only sockets are served. A later TCP --listen turns TCP back on.
        if (name == "--listen" && !listened) {
            // Any --listen replaces the default address.
            options.http.tcp = false;
            listened = true;
        }
        if (name == "--listen" && value.starts_with("unix:")) {
            const std::string path = value.substr(5);
            // The limit keeps the path within what a Unix-domain socket address can hold. Socket
            // paths accumulate across repeated --listen options, while a TCP address replaces the
            // previous one.
            if (path.empty() || path.size() > 100)
                return std::unexpected("--listen unix: takes the path of a socket of at most 100 bytes, not \""
                                       + path + '"');
            options.http.sockets.push_back(path);
        } else if (name == "--listen") {
            // The last colon splits host from port, so the colons of an IPv6 address stay in the
            // host. "[::1]:8080" gives host "[::1]", then "::1" once the brackets are dropped, and
            // port 8080. A leading colon (an empty host) is refused; port 0 passes the range
            // check.
            const std::size_t colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0)
                return std::unexpected("--listen takes ADDRESS:PORT, not \"" + value + "\"");
            std::string host = value.substr(0, colon);
            if (host.size() > 2 && host.front() == '[' && host.back() == ']')
                host = host.substr(1, host.size() - 2);
            const auto port = number("--listen's port", value.substr(colon + 1), 0, 65535);
            if (!port)
                return std::unexpected(port.error());
            options.http.host = host;
            options.http.port = std::uint16_t(*port);
            options.http.tcp = true;
        } else if (name == "--socket-group") {
            if (!isGroup(value))
                return std::unexpected("--socket-group takes a group of this system, not \"" + value + '"');
            options.http.socketGroup = value;
        } else if (name == "--data") {
            if (value.empty())
                return std::unexpected("--data needs a folder");
            options.dataFolder = value;
        } else if (name == "--postgres") {
            if (value.empty())
                return std::unexpected("--postgres needs a connection string");
            options.postgres = value;
        } else if (name == "--proxy") {
            options.http.proxy = value;
        } else if (name == "--feedback-inbox") {
            // 22 base64url characters carry 132 bits, which decode to 16 bytes with 4 leftover
            // zero bits. fromBase64url refuses any character outside the alphabet and nonzero
            // leftover bits.
            const std::optional<std::string> bytes = fromBase64url(value);
            if (value.size() != 22 || !bytes)
                return std::unexpected("--feedback-inbox takes an inbox id of 22 base64url characters");
            options.routes.feedbackInbox = value;
        } else {
            // The lower bound is 0 only for --threads (0 meaning one per core) and --min-free-mb,
            // and 1 for everything else. The upper bound is 2^30 for --min-upload-rate and the
            // megabyte options, and 1,000,000 otherwise. So "--inbox-mb 0" and "--threads 2000000"
            // are both refused.
            const bool megabytes = name == "--inbox-mb" || name == "--max-stored-mb" || name == "--buffer-mb"
                                   || name == "--address-mb" || name == "--network-mb";
            const auto count = number(name, value, name == "--threads" || name == "--min-free-mb" ? 0 : 1,
                                      name == "--min-upload-rate" || megabytes ? (1LL << 30) : 1'000'000);
            if (!count)
                return std::unexpected(count.error());
            Store::Quotas& quotas = options.routes.quotas;
            // Megabyte options are shifted left by 20 into bytes. Their largest value, 2^30,
            // becomes 2^50 bytes, which fits the 64-bit fields. Day counts, at most 1,000,000,
            // become at most 86,400,000,000 seconds.
            if (name == "--daily-packages")
                quotas.dailyPackages = int(*count);
            else if (name == "--daily-feedback")
                quotas.dailyFeedback = int(*count);
            else if (name == "--address-packages")
                quotas.addressPackages = int(*count);
            else if (name == "--inbox-packages")
                quotas.inboxPackages = int(*count);
            else if (name == "--inbox-mb")
                quotas.inboxBytes = std::int64_t(*count) << 20;
            else if (name == "--inbox-tokens")
                quotas.inboxTokens = int(*count);
            else if (name == "--max-stored-mb")
                quotas.storedBytes = std::int64_t(*count) << 20;
            else if (name == "--address-inboxes")
                quotas.addressInboxes = int(*count);
            else if (name == "--address-records")
                quotas.addressRecords = int(*count);
            else if (name == "--address-mb")
                addressBytes = std::int64_t(*count) << 20;
            else if (name == "--network-mb")
                networkBytes = std::int64_t(*count) << 20;
            else if (name == "--retention-days")
                options.retention = std::chrono::seconds(*count * 86'400);
            else if (name == "--inbox-idle-days")
                options.inboxIdle = std::chrono::seconds(*count * 86'400);
            else if (name == "--max-connections")
                options.http.maxConnections = int(*count);
            else if (name == "--max-per-address")
                options.http.maxPerAddress = int(*count);
            else if (name == "--buffer-mb")
                options.http.bufferBytes = std::uint64_t(*count) << 20;
            else if (name == "--min-upload-rate")
                options.http.minUploadBytesPerSecond = std::uint64_t(*count);
            else if (name == "--threads")
                options.http.threads = int(*count);
            else if (name == "--rate-per-address")
                options.routes.ratePerAddress = double(*count);
            else if (name == "--unsigned-rate-per-address")
                options.routes.unsignedRatePerAddress = double(*count);
            else if (name == "--rate-per-key")
                options.routes.ratePerKey = double(*count);
            else if (name == "--min-free-mb")
                options.routes.minFreeBytes = std::uint64_t(*count) << 20;
        }
    }
    // A client's day is a small share of what the service holds, and at
    // least one package of the largest size, so that a small service still
    // takes every package a client can send.
    Store::Quotas& quotas = options.routes.quotas;
    // With --max-stored-mb 1000, stored bytes are 1,048,576,000 and 1% of that is 10,485,760. That
    // share is used unless one package of the largest size plus its record charge is more, in
    // which case that larger amount is the default.
    quotas.addressBytes = addressBytes.value_or(
        std::max(quotas.storedBytes / 100, std::int64_t(Router::maxPackageBytes) + Store::recordCharge));
    // Computed after the address quota, so an explicit --address-mb also moves the default for the
    // /48: "--address-mb 5" gives a 15 MB network quota.
    quotas.networkBytes = networkBytes.value_or(3 * quotas.addressBytes);
    return options;
}

} // namespace tolvan::server
