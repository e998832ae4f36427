#pragma once
// One advised item, as the advice rules make it and the page events carry it.

#include <cstdint>
#include <string>
#include <string_view>

namespace qf {

enum class SuggestionPriority : std::uint8_t { rush, core, situational };
enum class SuggestionSource : std::uint8_t { stat, rule };

// "rush", "core", "situational"; "stat", "rule".
std::string_view priority_word(SuggestionPriority priority) noexcept;
std::string_view source_word(SuggestionSource source) noexcept;

struct Suggestion {
    std::uint32_t item_id = 0;
    SuggestionPriority priority = SuggestionPriority::situational;
    std::string reason;
    SuggestionSource source = SuggestionSource::rule;

    friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

}  // namespace qf
