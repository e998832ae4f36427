/*
 * Serves the embedded page files: lookup by exact key, a content type chosen from the key's
 * extension, and Brotli decompression into a buffer of the recorded plain size.
 */
#include "config/page_assets.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <brotli/decode.h>
#include <fmt/format.h>

namespace qf::config {

// This is a linear scan with exact, case-sensitive comparison; the files' ascending key order is
// not used.
const EmbeddedFile* PageAssets::find(std::string_view key) const noexcept {
    for (const auto& f : files_) {
        if (f.key == key) return &f;
    }
    return nullptr;
}

std::string_view content_type_for(std::string_view key) noexcept {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> types = {{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/vnd.microsoft.icon"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain"},
        {".webp", "image/webp"},
    }};
    // Only the last path segment is searched for a dot. So "/a.b/file" has no extension and gets
    // application/octet-stream.
    auto slash = key.rfind('/');
    auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    auto ext = name.substr(dot);
    for (const auto& [e, type] : types) {
        // Only the key's side is lowered, because the table is already lowercase. "/logo.PNG"
        // yields image/png, while "/x.tar.gz" compares only ".gz" and falls through.
        if (std::ranges::equal(e, ext, [](char a, char b) {
                return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
            })) {
            return type;
        }
    }
    return "application/octet-stream";
}

std::expected<std::string, std::string> decompress(const EmbeddedFile& file) {
    // The buffer holds exactly plain_size bytes, and the decoder reports in `size` how many it
    // wrote. A shorter result is refused, just like a failed one.
    std::string out(file.plain_size, '\0');
    std::size_t size = out.size();
    auto result = BrotliDecoderDecompress(file.data.size(), file.data.data(), &size,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.plain_size) {
        return std::unexpected(fmt::format("embedded file {} does not decompress", file.key));
    }
    return out;
}

}  // namespace qf::config
