#pragma once
// The bytes compiled into the program by the build step in tools/embed_assets.cmake.

#include <cstddef>
#include <span>
#include <string_view>

namespace qf::config {

struct EmbeddedFile {
    std::string_view key;                 // "/index.html"
    std::span<const unsigned char> data;  // Brotli-compressed
    std::size_t plain_size = 0;
};

// The page's files (dist/), in ascending key order.
std::span<const EmbeddedFile> embedded_page_files();
// The default window icon: 32 × 32 RGBA, row by row, 4,096 bytes.
std::span<const unsigned char> embedded_window_icon_rgba();

}  // namespace qf::config
