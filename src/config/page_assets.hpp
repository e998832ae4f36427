#pragma once
// Lookup and decompression of the embedded page files.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "config/embedded_files.hpp"

namespace qf::config {

class PageAssets {
public:
    explicit PageAssets(std::span<const EmbeddedFile> files) : files_(files) {}

    // The file stored under `key` (leading slash), or nullptr.
    const EmbeddedFile* find(std::string_view key) const noexcept;
    std::span<const EmbeddedFile> files() const noexcept { return files_; }

private:
    std::span<const EmbeddedFile> files_;
};

// The content type that follows the key's extension ("text/html", "text/javascript", …;
// "application/octet-stream" for an unknown one).
std::string_view content_type_for(std::string_view key) noexcept;

// The file's plain bytes, or a text saying why they could not be had.
std::expected<std::string, std::string> decompress(const EmbeddedFile& file);

}  // namespace qf::config
