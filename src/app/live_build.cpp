/*
 * Turns one automatic build lookup into a LiveBuild and that LiveBuild into the "live:build"
 * event. lookup_live_build folds the provider's success or error into one value. write_live_build
 * serializes that value as a five-key object, and emit_live_build writes it and sends it to the
 * page.
 */
#include "app/live_build.hpp"

#include <utility>

#include "build_data/build_result_json.hpp"
#include "build_data/lookup.hpp"

namespace qf {

boost::asio::awaitable<LiveBuild> lookup_live_build(std::optional<std::uint32_t> champion_id,
                                                    const BuildService& service,
                                                    std::string_view champion_key,
                                                    std::string_view position,
                                                    std::optional<std::string_view> opponent) {
    LiveBuild build{.champion_key = std::string(champion_key), .position = std::string(position)};
    const auto provider = service.provider;  // held for the whole lookup
    auto outcome = co_await lookup_build(*provider, champion_id, champion_key, position, opponent);
    // On success both the inferred-role flag and the result are taken; on error only the message
    // text is kept, so lookup stays empty and inferred_role keeps its default of false.
    if (outcome) {
        build.inferred_role = outcome->inferred;
        build.lookup = std::move(outcome->result);
    } else {
        build.error = describe_provider_error(outcome.error());
    }
    co_return build;
}

void write_live_build(json::Writer& writer, const LiveBuild& build) {
    json::Object object(writer);
    object.key("championKey").string(build.champion_key);
    object.key("position").string(build.position);
    // An error overrides the other fields: whenever error is set, inferredRole is false and lookup
    // is null, whatever else the LiveBuild holds.
    object.key("inferredRole").boolean(build.inferred_role && !build.error);
    auto& lookup = object.key("lookup");
    if (build.lookup && !build.error) {
        write_build_result(lookup, *build.lookup);
    } else {
        lookup.null();
    }
    auto& error = object.key("error");
    if (build.error) {
        error.string(*build.error);
    } else {
        error.null();
    }
    object.end();
}

void emit_live_build(const shell::AppHandle& app, LiveBuild build) {
    json::Writer writer(128);
    write_live_build(writer, build);
    app.emit("live:build", std::move(writer).take());
}

}  // namespace qf
