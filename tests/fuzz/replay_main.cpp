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
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_targets.hpp"

namespace fs = std::filesystem;

namespace {

bool read_file(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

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

    std::string data;
    for (const auto& file : files) {
        if (!read_file(file, data)) {
            std::fprintf(stderr, "fuzz_replay: cannot read %s\n", file.c_str());
            return 2;
        }
        // The engine never passes a null pointer, so neither does the replay.
        target->run(
            reinterpret_cast<const std::uint8_t*>(data.data() == nullptr ? "" : data.data()),
            data.size());
    }
    std::printf("%s: %zu inputs replayed\n", target->name, files.size());
    return files.empty() ? 1 : 0;
}
