/*
 * Reads an update manifest from JSON text with a streaming reader. The top-level object needs
 * version and platforms and may carry notes as a string or null. Only the platforms entry whose
 * key equals the requested platform is read into a build, which must hold url and signature.
 * MemberSet maps a key to its index in the names list; indices outside the list fall to
 * skip_value, so unknown members are passed over.
 */
#include "updater/manifest.hpp"

#include "json/reader.hpp"
#include "json/record.hpp"

namespace qf::updater {
namespace {

using json::ReadResult;

ReadResult<void> optional_text(json::Reader& r, std::optional<std::string>& out) {
    // take_null reports whether a null was consumed; only when none was is a string read, so null
    // leaves the field empty.
    auto null = r.take_null();
    if (!null) return std::unexpected(std::move(null.error()));
    if (*null) return {};
    return json::store(r.read_string(), out);
}

ReadResult<PlatformBuild> read_platform(json::Reader& r) {
    static constexpr std::string_view names[] = {"url", "signature"};
    PlatformBuild build;
    json::MemberSet members(names);
    auto done =
        r.read_object("struct PlatformBuild", [&](std::string_view key) -> ReadResult<void> {
            auto which = members.take(r, key);
            if (!which) return std::unexpected(std::move(which.error()));
            switch (*which) {
                case 0:
                    return json::store(r.read_string(), build.url);
                case 1:
                    return json::store(r.read_string(), build.signature);
                default:
                    return r.skip_value();
            }
        });
    if (!done) return std::unexpected(std::move(done.error()));
    // Checked after the object closes, since url and signature may come in any order.
    if (auto m = members.require(r, {0, 1}); !m) return std::unexpected(std::move(m.error()));
    return build;
}

}  // namespace

ReadResult<Manifest> read_manifest(std::string_view text, std::string_view platform) {
    static constexpr std::string_view names[] = {"version", "notes", "platforms"};
    json::Reader r(text);
    Manifest manifest;
    json::MemberSet members(names);
    auto done = r.read_object("struct Manifest", [&](std::string_view key) -> ReadResult<void> {
        auto which = members.take(r, key);
        if (!which) return std::unexpected(std::move(which.error()));
        switch (*which) {
            case 0:
                return json::store(r.read_string(), manifest.version);
            case 1:
                return optional_text(r, manifest.notes);
            case 2:
                return r.read_object("a map", [&](std::string_view name) -> ReadResult<void> {
                    // Entries for other platforms are skipped, not read as builds.
                    if (name != platform) return r.skip_value();
                    auto build = read_platform(r);
                    if (!build) return std::unexpected(std::move(build.error()));
                    // When no key matches, manifest.build keeps its default, though platforms
                    // itself is still required.
                    manifest.build = std::move(*build);
                    return {};
                });
            default:
                return r.skip_value();
        }
    });
    if (!done) return std::unexpected(std::move(done.error()));
    // notes, index 1, is not required.
    if (auto m = members.require(r, {0, 2}); !m) return std::unexpected(std::move(m.error()));
    // finish runs after the member checks, so a missing member is reported before any error from
    // finish.
    if (auto end = r.finish(); !end) return std::unexpected(std::move(end.error()));
    return manifest;
}

}  // namespace qf::updater
