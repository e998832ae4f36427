#pragma once
// The release manifest (/latest.json on the update host):
//   {"version": "0.2.0", "notes": "…", "pub_date": "…",
//    "platforms": {"linux-x86_64": {"url": "…", "signature": "<base64 of the .minisig text>"},
//                  "windows-x86_64": {…}}}
// notes may be absent or null; pub_date, unknown members and the other platforms' entries are
// passed over.

#include <optional>
#include <string>
#include <string_view>

#include "json/read_error.hpp"

namespace qf::updater {

struct PlatformBuild {
    std::string url;
    std::string signature;  // base64, as the manifest carries it
};

struct Manifest {
    std::string version;
    std::optional<std::string> notes;
    std::optional<PlatformBuild> build;  // the entry of the platform asked for
};

// The whole document, with the entry of `platform` ("linux-x86_64"); the error carries the
// reader's message and position.
json::ReadResult<Manifest> read_manifest(std::string_view text, std::string_view platform);

}  // namespace qf::updater
