// The publisher's install records under ProgramData: a product settings file (its install path
// line) and RiotClientInstalls.json (the League folders among "associated_client"), turned into
// lockfile candidates. Normalising a path and dropping duplicates give the same on a second go.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "fuzz_check.hpp"
#include "json/value_reader.hpp"
#include "lcu/lockfile_search.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace lcu = qf::lcu;
    const auto text = qf::fuzz::as_text(data, size);

    std::vector<std::string> paths;
    if (auto path = lcu::read_install_path(text)) {
        QF_FUZZ_CHECK(!path->empty());
        paths.push_back(lcu::join_windows_path(*path, "lockfile"));
    }

    if (auto doc = qf::json::parse_value(text); doc && doc->is_object()) {
        if (const auto* clients = doc->get_object().if_contains("associated_client");
            clients && clients->is_object()) {
            std::vector<std::string> names;
            for (const auto& m : clients->get_object()) names.emplace_back(m.key());
            for (const auto& dir : lcu::league_install_dirs(names))
                paths.push_back(lcu::join_windows_path(dir, "lockfile"));
        }
    }

    for (const auto& p : paths) {
        const auto key = lcu::normalize_path_key(p);
        QF_FUZZ_CHECK(lcu::normalize_path_key(key) == key);
    }
    const auto once = lcu::dedup_paths(paths);
    QF_FUZZ_CHECK(once.size() <= paths.size());
    QF_FUZZ_CHECK(lcu::dedup_paths(once) == once);
    return 0;
}
