/*
 * Builds item suggestions against an enemy team from its champion tags. threat_suggestions runs
 * three rules in a fixed order (damage profile, then sustain, then hard crowd control), and each
 * rule appends to one shared vector, so suggestions come out grouped in that order. Each rule
 * counts enemies carrying a tag, writes a reason that names them, and adds the items
 * items_answering returns for one answer, given the player's own damage type. The counts decide
 * both whether a rule fires and how urgent its suggestions are.
 */
#include "recommend/threat.hpp"

#include <string_view>

#include <fmt/format.h>

#include "recommend/counter_pick.hpp"

namespace qf::recommend {

namespace {

// The single-precision value nearest to 2/3: a share of exactly two thirds is one-sided.
constexpr float one_sided_share = 0.6666667f;

// Joins the names of the champions that `keep` accepts, in the span's order.
template <class Keep>
std::string names_of(std::span<const ChampionTags* const> champions, Keep keep) {
    std::vector<std::string_view> names;
    for (const ChampionTags* c : champions)
        if (keep(*c)) names.push_back(c->name);
    return join_names(names);
}

void add(std::vector<Suggestion>& out, const Pick& pick, SuggestionPriority priority,
         const std::string& reason) {
    out.push_back({pick.item_id, priority, reason, SuggestionSource::rule});
}

void damage_profile(std::vector<Suggestion>& out, const ItemTable& items,
                    std::span<const ChampionTags* const> enemies, DamageType own) {
    // With fewer than three tagged enemies, no damage advice is given at all.
    if (enemies.size() < 3) return;
    float physical = 0.0f;
    float magic = 0.0f;
    std::size_t divers = 0;
    for (const ChampionTags* enemy : enemies) {
        switch (enemy->damage_type) {
            case DamageType::ad:
                physical += 1.0f;
                break;
            case DamageType::ap:
                magic += 1.0f;
                break;
            // A mixed champion adds half a point to each side. True damage adds to neither, so a
            // team dealing only true damage gives total 0 and returns at the check below.
            case DamageType::mixed:
                physical += 0.5f;
                magic += 0.5f;
                break;
            case DamageType::true_:
                break;
        }
        if (enemy->dive) ++divers;
    }
    const float total = physical + magic;
    if (total == 0.0f) return;

    const auto type_is_not = [](DamageType type) {
        return [type](const ChampionTags& c) { return c.damage_type != type; };
    };
    std::string reason;
    Answer answer;
    // For example, 3 ad, 1 ap and 1 mixed give physical 3.5 and magic 1.5 out of 5, a share of
    // 0.7, so armor is chosen. An even 2.5 against 2.5 falls through to the split case.
    if (physical / total >= one_sided_share) {
        reason =
            fmt::format("{} deal physical damage.", names_of(enemies, type_is_not(DamageType::ap)));
        answer = Answer::armor;
    } else if (magic / total >= one_sided_share) {
        reason =
            fmt::format("{} deal magic damage.", names_of(enemies, type_is_not(DamageType::ad)));
        answer = Answer::mr;
    } else {
        const std::string ad = names_of(
            enemies, [](const ChampionTags& c) { return c.damage_type == DamageType::ad; });
        reason = fmt::format(
            "The enemy damage is split \u2014 {} on the physical side. Stacking one resist leaves "
            "you open to the other, so buy towards whichever half is actually killing you.",
            ad);
        // In a split, only the first pick for each resist is added, as situational, and dive is
        // never considered.
        for (Answer half : {Answer::armor, Answer::mr}) {
            auto picks = items_answering(items, half, own);
            if (!picks.empty()) add(out, picks.front(), SuggestionPriority::situational, reason);
        }
        return;
    }

    // Two or more divers raise every resist pick from core to rush and append their names to the
    // reason.
    const bool dive = divers >= 2;
    if (dive)
        reason +=
            fmt::format(" {} can reach you, so the resist wants to be early rather than third.",
                        names_of(enemies, [](const ChampionTags& c) { return c.dive; }));
    const auto priority = dive ? SuggestionPriority::rush : SuggestionPriority::core;
    for (const Pick& pick : items_answering(items, answer, own)) add(out, pick, priority, reason);
}

// The words for "all" and "three" in the reason about several healers.
std::pair<std::string_view, std::string_view> healer_words(std::size_t n) {
    switch (n) {
        case 2:
            return {"both", "two"};
        case 3:
            return {"all", "three"};
        case 4:
            return {"all", "four"};
        case 5:
            return {"all", "five"};
        // Reached here only for more than five healers, because sustain calls this with two or
        // more.
        default:
            return {"all", "most"};
    }
}

void sustain(std::vector<Suggestion>& out, const ItemTable& items,
             std::span<const ChampionTags* const> enemies, DamageType own) {
    std::vector<std::string_view> healers;
    for (const ChampionTags* enemy : enemies)
        if (enemy->sustain) healers.push_back(enemy->name);
    // With no healers, no antiheal is suggested.
    if (healers.empty()) return;

    const bool one = healers.size() == 1;
    std::string reason;
    if (one) {
        reason = fmt::format("{} heals through damage. Antiheal cuts that roughly in half.",
                             healers.front());
    } else {
        auto [all, count] = healer_words(healers.size());
        reason = fmt::format(
            "{} {} heal. With {} of them, antiheal is not a late purchase \u2014 the component "
            "pays for itself the first time a fight goes long.",
            join_names(healers), all, count);
    }
    for (const Pick& pick : items_answering(items, Answer::antiheal, own)) {
        const bool component = pick.tags->is_component;
        // With one healer, a component is core and a full item situational. With several, a
        // component is rush and a full item core.
        const auto priority =
            one ? (component ? SuggestionPriority::core : SuggestionPriority::situational)
                : (component ? SuggestionPriority::rush : SuggestionPriority::core);
        add(out, pick, priority, reason);
    }
}

void hard_crowd_control(std::vector<Suggestion>& out, const ItemTable& items,
                        std::span<const ChampionTags* const> enemies, DamageType own) {
    std::vector<std::string_view> controllers;
    for (const ChampionTags* enemy : enemies)
        if (enemy->hard_cc) controllers.push_back(enemy->name);
    // Tenacity is suggested only against three or more hard crowd controllers, always as
    // situational.
    if (controllers.size() < 3) return;
    const std::string reason = fmt::format(
        "{} all bring hard crowd control. Tenacity shortens every one of those, which matters "
        "more than the resist when the thing killing you is being unable to move.",
        join_names(controllers));
    for (const Pick& pick : items_answering(items, Answer::tenacity, own))
        add(out, pick, SuggestionPriority::situational, reason);
}

}  // namespace

std::vector<Suggestion> threat_suggestions(const ItemTable& items,
                                           std::span<const ChampionTags* const> enemies,
                                           DamageType own) {
    // The order of these calls is the order in which the suggestions appear. No rule reads
    // another's output.
    std::vector<Suggestion> out;
    damage_profile(out, items, enemies, own);
    sustain(out, items, enemies, own);
    hard_crowd_control(out, items, enemies, own);
    return out;
}

}  // namespace qf::recommend
