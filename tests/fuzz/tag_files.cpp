// The tag file readers: the input read as each of the two files, and a store built from it
// with the other file left (nearly) empty.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "json/read_error.hpp"
#include "recommend/tag_files.hpp"
#include "recommend/tag_store.hpp"

namespace {

constexpr std::string_view few_champions = R"({"schemaVersion":1,"champions":{}})";
constexpr std::string_view few_items = R"({"schemaVersion":1,"items":{}})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace rec = qf::recommend;
    const auto text = qf::fuzz::as_text(data, size);

    if (auto champions = rec::read_champion_tag_file(text); champions) {
        auto store = rec::load_tag_store(text, few_items);
        if (!store) (void)rec::describe_tag_store_failure(store.error());
    } else {
        (void)qf::json::describe_read_error(champions.error());
    }
    if (auto items = rec::read_item_tag_file(text); items) {
        auto store = rec::load_tag_store(few_champions, text);
        if (!store) (void)rec::describe_tag_store_failure(store.error());
    } else {
        (void)qf::json::describe_read_error(items.error());
    }
    return 0;
}
