#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvan::server {

// A file of room on the records' disk held for the writes that free room
// (an inbox's owner deleting a package or revoking an invite) once the disk
// is full to the last byte: given back to the disk for them alone, and
// kept again once the disk has room.
class LastRoom {
public:
    static constexpr std::uint64_t bytes = std::uint64_t(1) << 20;

    // The file `name` in `folder`, held open by its owner: reached through
    // it alone, so that whatever comes to the folder's old path (the
    // folder renamed, another disk mounted there) is never touched.
    LastRoom(int folder, std::string name) : m_folder(folder), m_name(std::move(name)) {}

    // The free bytes of the disk it is on; none when it cannot tell.
    std::optional<std::uint64_t> freeBytes() const;
    bool kept() const;
    // Makes the file unless it is there; false and `error` when the disk
    // has no room for it and as much again.
    bool keep(std::string* error);
    // Gives its room back to the disk; false when it was not kept.
    bool release();

private:
    int m_folder;
    std::string m_name;
};

} // namespace tolvan::server
