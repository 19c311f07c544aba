#pragma once

#include "server/store/Blobs.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the HTTP front hands the routes and takes back from them, free of the
// HTTP library's types.
namespace tolvan::server {

struct RequestHead {
    std::string method;
    std::string target; // as it arrived: the path, "?" and the query
    // Header names in lower case, values as they arrived, in order.
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::uint64_t> contentLength;
    bool chunked = false;
    // The client's address: the peer's, or the forwarded one when the peer
    // is the configured proxy.
    std::string address;

    // Every value of the header `lowerName`.
    std::vector<std::string_view> values(std::string_view lowerName) const
    {
        std::vector<std::string_view> found;
        for (const auto& [name, value] : headers)
            if (name == lowerName)
                found.emplace_back(value);
        return found;
    }
    // The header's one value; none when it is missing or repeated.
    std::optional<std::string_view> only(std::string_view lowerName) const
    {
        const auto found = values(lowerName);
        if (found.size() != 1)
            return std::nullopt;
        return found.front();
    }
};

struct Response {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    // Serve this package's file as the body instead (a download).
    std::string package;
    // What the log line says of the request beyond its status.
    std::string verdict = "ok";
    // Headers beyond the content type.
    std::vector<std::pair<std::string, std::string>> headers = {};

    static Response json(int status, std::string body) { return Response{status, std::move(body), "application/json", {}, "ok"}; }
    static Response error(int status, const std::string& code, std::string why)
    {
        return Response{status, "{\"error\":\"" + code + "\"}", "application/json", {}, code + ": " + std::move(why)};
    }
};

} // namespace tolvan::server
