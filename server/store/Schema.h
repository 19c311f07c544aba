#pragma once

#include <span>

// The service's tables, as numbered versions, for both engines in one
// place: a change to the records is a new version with its statements for
// each, and each engine applies, in order and once, the versions its
// database has not had yet. A version is never changed once released.
namespace tolvan::server {

struct SchemaVersion {
    int number;
    const char* sqlite;
    const char* postgres;
};

std::span<const SchemaVersion> schemaVersions();

} // namespace tolvan::server
