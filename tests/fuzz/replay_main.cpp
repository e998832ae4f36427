// Replays stored inputs through the fuzz targets without a fuzzing engine: every file named on
// the command line, or found below a folder named there, is fed once to the target.
//
//   fuzz_replay <target> <file or folder>...
//
// A missing path is an error, so that a renamed seed folder cannot pass by replaying nothing.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_targets.hpp"
#include "platform/file.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz_replay <target> <file or folder>...\ntargets:");
        for (const auto& t : qf::fuzz::targets) std::fprintf(stderr, " %s", t.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    const std::string_view name = argv[1];
    const auto* target = std::find_if(std::begin(qf::fuzz::targets), std::end(qf::fuzz::targets),
                                      [&](const auto& t) { return name == t.name; });
    if (target == std::end(qf::fuzz::targets)) {
        std::fprintf(stderr, "fuzz_replay: no target %s\n", argv[1]);
        return 2;
    }

    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i) {
        const fs::path path = argv[i];
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            for (const auto& entry : fs::recursive_directory_iterator(path))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else if (fs::is_regular_file(path, ec)) {
            files.push_back(path);
        } else {
            std::fprintf(stderr, "fuzz_replay: %s: no such file or folder\n", argv[i]);
            return 2;
        }
    }
    std::sort(files.begin(), files.end());

    for (const auto& file : files) {
        const auto data = qf::platform::read_file(file);
        if (!data) {
            std::fprintf(stderr, "fuzz_replay: cannot read %s: %s\n", file.c_str(),
                         data.error().message().c_str());
            return 2;
        }
        // Never a null pointer, as from the engine: a string's data() is not one, even empty.
        target->run(reinterpret_cast<const std::uint8_t*>(data->data()), data->size());
    }
    std::printf("%s: %zu inputs replayed\n", target->name, files.size());
    return files.empty() ? 1 : 0;
}
