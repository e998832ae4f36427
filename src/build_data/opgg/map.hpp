#pragma once
// Turning a decoded answer of the two OP.GG tools into a build. Both mappings only read the
// answer and never fail: an answer without item groups is no data.

#include <optional>
#include <string_view>

#include <boost/json/value.hpp>

#include "build_data/provider.hpp"

namespace qf::opgg {

// An answer of the analysis tool: found, or noData with the clipped text of a plain-text
// answer or "no build data for {champion} {role} from this source". The source carries no
// tier; the provider sets it.
BuildResult map_opgg_analysis(const BuildRequest& request, const boost::json::value& root,
                              std::string_view label);

// An answer of the matchup tool: a found build with its matchup note, or nothing (a text
// answer, or no item group at all), in which case the analysis tool is asked instead.
std::optional<ChampionBuild> map_opgg_matchup(const BuildRequest& request,
                                              const boost::json::value& root,
                                              std::string_view label);

// The first element of an array (nullptr when empty), any other value itself.
const boost::json::value* first_entry(const boost::json::value* value) noexcept;

}  // namespace qf::opgg
