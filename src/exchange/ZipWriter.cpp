#include "exchange/ZipWriter.h"

#include <zip.h>

#include <cstdio>
#include <memory>

namespace tolvan::ZipWriter {

namespace {

struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;

// The bytes libzip wrote into the memory source after zip_close().
std::optional<QByteArray> contents(zip_source_t* source)
{
    if (zip_source_open(source) < 0)
        return std::nullopt;
    std::optional<QByteArray> result;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(source, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        if (zip_source_read(source, bytes.data(), stat.size) == zip_int64_t(stat.size))
            result = std::move(bytes);
    }
    zip_source_close(source);
    return result;
}

} // namespace

std::optional<QByteArray> write(const QList<Member>& members)
{
    zip_error_t error;
    zip_error_init(&error);
    Source target(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!target)
        return std::nullopt;

    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(target.get(), ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive)
        return std::nullopt;
    // zip_close() frees the source it was opened from; keep it for reading.
    zip_source_keep(target.get());

    bool ok = true;
    for (const Member& member : members) {
        // The member's bytes are read at zip_close(), while `members` lives.
        zip_source_t* data = zip_source_buffer(archive, member.bytes.constData(), zip_uint64_t(member.bytes.size()), 0);
        if (!data) {
            ok = false;
            break;
        }
        const QByteArray name = member.name.toUtf8();
        const zip_int64_t index = zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            ok = false;
            break;
        }
        const auto at = zip_uint64_t(index);
        if (zip_set_file_compression(archive, at, member.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) < 0
            || zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, zip_uint32_t(0100644) << 16) < 0) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        zip_discard(archive);
        return std::nullopt;
    }
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        return std::nullopt;
    }
    return contents(target.get());
}

} // namespace tolvan::ZipWriter
