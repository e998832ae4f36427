// The tag files as compiled in: what the store holds, the lookups into it, and the layout of
// the bytes themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "embedded_store.hpp"
#include "recommend/embedded_tags.hpp"
#include "recommend/lookups.hpp"
#include "recommend/tag_store.hpp"

namespace {

using namespace qf::recommend;
using A = Answer;
using D = DamageType;

using qf::recommend::test::store;

// Items of the Data Dragon data for 16.4.1, plus the hand-set item it lacks (1120).
constexpr std::size_t item_count = 688 + 1;

// Expected values for one hand-set item; component is the expected is_component.
struct Row {
    std::uint32_t id;
    std::string_view name;
    std::uint32_t cost;
    std::vector<Answer> answers;
    std::optional<DamageType> damage;
    bool component;
};

// Every item whose answers or damage kind are set by hand.
const Row hand_set[] = {
    {1018, "Cloak of Agility", 600, {}, D::ad, true},
    {1026, "Blasting Wand", 850, {}, D::ap, true},
    {1029, "Cloth Armor", 300, {A::armor}, std::nullopt, true},
    {1031, "Chain Vest", 800, {A::armor}, std::nullopt, true},
    {1033, "Null-Magic Mantle", 400, {A::mr}, std::nullopt, true},
    {1036, "Long Sword", 350, {}, D::ad, true},
    {1037, "Pickaxe", 875, {}, D::ad, true},
    {1038, "B. F. Sword", 1300, {}, D::ad, true},
    {1052, "Amplifying Tome", 400, {}, D::ap, true},
    {1053, "Vampiric Scepter", 900, {}, D::ad, true},
    {1057, "Negatron Cloak", 850, {A::mr}, std::nullopt, true},
    {1058, "Needlessly Large Rod", 1200, {}, D::ap, true},
    {1120, "Doran's Helm", 450, {A::armor, A::mr}, std::nullopt, false},
    {2019, "Steel Sigil", 1100, {A::armor}, D::ad, true},
    {2021, "Tunneler", 1150, {}, D::ad, true},
    {2420, "Seeker's Armguard", 1600, {A::armor}, D::ap, true},
    {2421, "Shattered Armguard", 1600, {A::armor}, D::ap, false},
    {2502, "Unending Despair", 2800, {A::armor}, std::nullopt, false},
    {2504, "Kaenic Rookern", 2900, {A::mr}, std::nullopt, false},
    {2517, "Endless Hunger", 3100, {A::tenacity}, D::ad, false},
    {2524, "Bandlepipes", 2300, {A::armor, A::mr}, std::nullopt, false},
    {2525, "Protoplasm Harness", 2600, {A::tenacity}, std::nullopt, false},
    {3024, "Glacial Buckler", 900, {A::armor}, std::nullopt, true},
    {3026, "Guardian Angel", 3200, {A::armor}, D::ad, false},
    {3033, "Mortal Reminder", 3000, {A::antiheal}, D::ad, false},
    {3035, "Last Whisper", 1450, {}, D::ad, true},
    {3047, "Plated Steelcaps", 1200, {A::armor}, std::nullopt, true},
    {3050, "Zeke's Convergence", 2200, {A::armor, A::mr}, std::nullopt, false},
    {3053, "Sterak's Gage", 3200, {A::tenacity}, std::nullopt, false},
    {3065, "Spirit Visage", 2700, {A::mr}, std::nullopt, false},
    {3068, "Sunfire Aegis", 2800, {A::armor}, std::nullopt, false},
    {3075, "Thornmail", 2450, {A::armor, A::antiheal}, std::nullopt, false},
    {3076, "Bramble Vest", 800, {A::armor, A::antiheal}, std::nullopt, true},
    {3082, "Warden's Mail", 1000, {A::armor}, std::nullopt, true},
    {3091, "Wit's End", 2800, {A::mr, A::tenacity}, std::nullopt, false},
    {3102, "Banshee's Veil", 3000, {A::mr}, D::ap, false},
    {3109, "Knight's Vow", 2300, {A::armor}, std::nullopt, false},
    {3110, "Frozen Heart", 2500, {A::armor}, std::nullopt, false},
    {3111, "Mercury's Treads", 1250, {A::mr, A::tenacity}, std::nullopt, true},
    {3123, "Executioner's Calling", 800, {A::antiheal}, D::ad, true},
    {3133, "Caulfield's Warhammer", 1050, {}, D::ad, true},
    {3134, "Serrated Dirk", 1000, {}, D::ad, true},
    {3139, "Mercurial Scimitar", 3200, {A::mr}, D::ad, false},
    {3140, "Quicksilver Sash", 1300, {A::mr}, std::nullopt, true},
    {3143, "Randuin's Omen", 2700, {A::armor, A::anti_crit}, std::nullopt, false},
    {3155, "Hexdrinker", 1300, {A::mr}, D::ad, true},
    {3156, "Maw of Malmortius", 3100, {A::mr}, D::ad, false},
    {3157, "Zhonya's Hourglass", 3250, {A::armor}, D::ap, false},
    {3165, "Morellonomicon", 2850, {A::antiheal}, D::ap, false},
    {3173, "Chainlaced Crushers", 1250, {A::mr, A::tenacity}, std::nullopt, false},
    {3174, "Armored Advance", 1200, {A::armor}, std::nullopt, false},
    {3190, "Locket of the Iron Solari", 2200, {A::armor, A::mr}, std::nullopt, false},
    {3211, "Spectre's Cowl", 1250, {A::mr}, std::nullopt, true},
    {3742, "Dead Man's Plate", 2900, {A::armor}, std::nullopt, false},
    {3916, "Oblivion Orb", 800, {A::antiheal}, D::ap, true},
    {4401, "Force of Nature", 2800, {A::mr}, std::nullopt, false},
    {4632, "Verdant Barrier", 1600, {A::mr}, D::ap, true},
    {6333, "Death's Dance", 3300, {A::armor}, D::ad, false},
    {6609, "Chempunk Chainsword", 3000, {A::antiheal}, D::ad, false},
    {6662, "Iceborn Gauntlet", 2900, {A::armor}, std::nullopt, false},
    {6664, "Hollow Radiance", 2800, {A::mr}, std::nullopt, false},
    {6665, "Jak'Sho, The Protean", 3200, {A::armor, A::mr}, std::nullopt, false},
    {6695, "Serpent's Fang", 2500, {A::anti_shield}, D::ad, false},
    {8020, "Abyssal Mask", 2650, {A::mr}, std::nullopt, false},
};

// There are 170 champion records, each also indexed by numeric id and by display name, so the
// three maps have equal sizes.
TEST(EmbeddedTags, StoreCounts) {
    EXPECT_EQ(store().champions.size(), 170u);
    EXPECT_EQ(store().key_by_id.size(), 170u);
    EXPECT_EQ(store().key_by_name.size(), 170u);
    EXPECT_EQ(store().items.size(), item_count);
}

// First pass: each hand-set row must match its stored item field by field.
TEST(EmbeddedTags, HandSetItemsStandAsWritten) {
    for (const Row& row : hand_set) {
        SCOPED_TRACE(row.id);
        auto found = store().items.find(row.id);
        ASSERT_NE(found, store().items.end());
        const ItemTags& item = found->second;
        EXPECT_EQ(item.name, row.name);
        EXPECT_EQ(item.cost, row.cost);
        EXPECT_EQ(item.answers, row.answers);
        EXPECT_EQ(item.damage, row.damage);
        EXPECT_EQ(item.is_component, row.component);
    }
    // Second pass, over every stored item: items not in hand_set carry no answers or damage kind,
    // and each item's is_component equals having a non-empty builds_into. Totals are kept for the
    // checks below.
    std::map<Answer, int> per_answer;
    std::size_t with_answers = 0, with_damage = 0, components = 0;
    for (const auto& [id, item] : store().items) {
        SCOPED_TRACE(id);
        for (Answer a : item.answers) ++per_answer[a];
        // A linear scan of hand_set for each item; id = id captures a copy of the structured
        // binding.
        const bool hand = std::any_of(std::begin(hand_set), std::end(hand_set),
                                      [id = id](const Row& r) { return r.id == id; });
        if (!hand) {
            EXPECT_TRUE(item.answers.empty());
            EXPECT_EQ(item.damage, std::nullopt);
        }
        with_answers += !item.answers.empty();
        with_damage += item.damage.has_value();
        EXPECT_EQ(item.is_component, !item.builds_into.empty());
        components += item.is_component;
    }
    // Only hand-set items may carry answers or damage, so these totals also count the hand_set
    // rows that set them, and any added row must update them.
    EXPECT_EQ(with_answers, 52u);
    EXPECT_EQ(with_damage, 30u);
    EXPECT_EQ(components, 80u);
    // Counts per answer across all items, each answer of an item counted once; Thornmail's two
    // answers add to both armor and antiheal.
    EXPECT_EQ(per_answer, (std::map<Answer, int>{{A::armor, 26},
                                                 {A::mr, 22},
                                                 {A::antiheal, 7},
                                                 {A::tenacity, 6},
                                                 {A::anti_shield, 1},
                                                 {A::anti_crit, 1}}));
    // A six-digit variant carries nothing by hand.
    const ItemTags& variant = store().items.at(223075);
    // The six-digit id has the same name as 3075, but hand-set answers and damage are keyed by
    // exact id, so it gets none.
    EXPECT_EQ(variant.name, "Thornmail");
    EXPECT_TRUE(variant.answers.empty());
    EXPECT_EQ(variant.damage, std::nullopt);
}

// Ids, costs and build paths are those of 16.4.1; names are English where the 15.22.1 English
// data lists the id, and as 16.4.1 gives them otherwise.
TEST(EmbeddedTags, ItemsOfTheNewestPatchAtHand) {
    // Expected id, name, cost and builds_into, the last in stored order.
    struct Item {
        std::uint32_t id;
        std::string_view name;
        std::uint32_t cost;
        std::vector<std::uint32_t> builds_into;
    };
    const Item items[] = {
        // Summoner's Rift shop items that 15.22.1 does not know.
        {2510, "\ud669\ud63c\uacfc \uc0c8\ubcbd", 3100, {}},
        {2512, "\uc545\ub9c8\uc0ac\ub0e5\uafbc\uc758 \ud654\uc0b4", 2650, {}},
        {2520, "\uc694\uc0c8\ud30c\uad34\uc790", 3200, {}},
        {2522, "\uc2e4\uccb4\ud654 \uc7a5\ube44", 2800, {}},
        {2523, "\ub9c8\ubc95\uad11\ud559 \uc7a5\uce58 C44", 2800, {}},
        {2526, "\uc18d\uc0ad\uc774\ub294 \uba38\ub9ac\ub760", 2250, {2530}},
        {3097, "\ud3ed\ud48d\uac08\ud034", 3200, {}},
        {322526, "\uc18d\uc0ad\uc774\ub294 \uba38\ub9ac\ub760", 2250, {322530}},
        {2008, "", 60, {}},
        // Prices that moved since 15.22.1, the tier-2 boots by 500 gold.
        {3170, "Swiftmarch", 1000, {}},
        {3171, "Crimson Lucidity", 900, {}},
        {3172, "Gunmetal Greaves", 1100, {}},
        {3175, "Spellslinger's Shoes", 1100, {}},
        {3176, "Forever Forward", 900, {}},
        {3031, "Infinity Edge", 3500, {}},
        {3032, "Yun Tal Wildarrows", 3100, {}},
        {3036, "Lord Dominik's Regards", 3300, {}},
        {3179, "Umbral Glaive", 2800, {}},
        {3508, "Essence Reaver", 3050, {}},
        {4628, "Horizon Focus", 2700, {}},
        // A build path of 16.4.1.
        {2020, "The Brutalizer", 1337, {6698, 2520, 6699, 6696}},
    };
    // builds_into is compared as a vector, so for 2020 the order of its four targets matters as
    // well as their presence.
    for (const Item& want : items) {
        SCOPED_TRACE(want.id);
        auto found = store().items.find(want.id);
        ASSERT_NE(found, store().items.end());
        EXPECT_EQ(found->second.name, want.name);
        EXPECT_EQ(found->second.cost, want.cost);
        EXPECT_EQ(found->second.builds_into, want.builds_into);
    }
    // Names that neither English data nor a hand-set row gives stay as 16.4.1 writes them.
    int korean = 0;
    for (const auto& [id, item] : store().items)
        korean += std::ranges::any_of(item.name, [](unsigned char c) { return c >= 0x80; });
    EXPECT_EQ(korean, 44);
}

// Name lookups are exact: no case folding or trimming, keys are not accepted as names, and
// untagged or empty names give nothing. Key and record lookups agree on the same record.
TEST(EmbeddedTags, Lookups) {
    const TagStore& s = store();
    struct ByName {
        std::string_view name;
        std::optional<std::string_view> key;
    };
    const ByName names[] = {
        {"Wukong", "MonkeyKing"},
        {"Nunu & Willump", "Nunu"},
        {"Miss Fortune", "MissFortune"},
        {"Kai'Sa", "Kaisa"},
        {"Dr. Mundo", "DrMundo"},
        {"Aatrox", "Aatrox"},
        {"MonkeyKing", {}},  // the key is not a display name
        {"wukong", {}},
        {"Wukong ", {}},
        {" Wukong", {}},
        {"Locke", {}},
        {"Yunara", {}},
        {"Zaahen", {}},
        {"", {}},
    };
    for (const ByName& c : names) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(champion_key_by_name(s, c.name), c.key);
        const ChampionTags* tags = champion_tags_by_name(s, c.name);
        EXPECT_EQ(tags != nullptr, c.key.has_value());
        if (tags) {
            // Pointer identity shows the lookup returns the stored record itself, not a copy.
            EXPECT_EQ(tags, &s.champions.find(*c.key)->second);
        }
    }

    struct ById {
        std::uint32_t id;
        std::optional<std::string_view> name;
    };
    // 0 and the largest 32-bit value are not ids; 904 is a known champion left out of the tags, so
    // it finds nothing either.
    const ById ids[] = {
        {62, "Wukong"}, {20, "Nunu & Willump"},           {266, "Aatrox"},   {950, "Naafiri"},
        {0, {}},        {904, {}} /* Zaahen, untagged */, {4294967295U, {}},
    };
    for (const ById& c : ids) {
        SCOPED_TRACE(c.id);
        const ChampionTags* tags = champion_tags_by_id(s, c.id);
        ASSERT_EQ(tags != nullptr, c.name.has_value());
        if (tags) {
            EXPECT_EQ(tags->name, *c.name);
        }
    }
    // key_by_id maps a numeric id to the key, not to the display name.
    EXPECT_EQ(s.key_by_id.at(62), "MonkeyKing");
    for (std::string_view untagged : {"Locke", "Yunara", "Zaahen"})
        EXPECT_FALSE(s.champions.contains(untagged));

    // One record with every flag false, covering the all-false case.
    const ChampionTags& graves = s.champions.at("Graves");
    EXPECT_EQ(graves.id, 104u);
    EXPECT_EQ(graves.damage_type, D::ad);
    EXPECT_FALSE(graves.sustain || graves.hard_cc || graves.dive || graves.poke ||
                 graves.frontline || graves.engage);

    // add_item_name inserts id and name, so a repeat still leaves one entry. An id the store lacks
    // adds nothing, and an entry already present is overwritten with the store's name.
    qf::IdNameMap item_names;
    add_item_name(s, item_names, 3075);
    add_item_name(s, item_names, 3075);
    add_item_name(s, item_names, 1);  // not an item
    EXPECT_EQ(item_names, (qf::IdNameMap{{3075, "Thornmail"}}));
    item_names[1029] = "stale";
    add_item_name(s, item_names, 1029);
    EXPECT_EQ(item_names.at(1029), "Cloth Armor");

    // An empty store knows nothing.
    const TagStore empty;
    EXPECT_EQ(champion_tags_by_id(empty, 62), nullptr);
    EXPECT_EQ(champion_tags_by_name(empty, "Wukong"), nullptr);
    EXPECT_EQ(champion_key_by_name(empty, "Wukong"), std::nullopt);
    qf::IdNameMap untouched{{7, "x"}};
    add_item_name(empty, untouched, 3075);
    EXPECT_EQ(untouched, (qf::IdNameMap{{7, "x"}}));
}

// Every champion record as the tag data lists it: id, display name, damage kind and each flag.
// The lists are keys separated by blanks; a key absent from a flag's list has the flag false.
TEST(EmbeddedTags, ChampionRecordsAsListed) {
    // Keys and ids alternate, giving 170 pairs separated by single blanks.
    const std::string_view ids =
        "Aatrox 266 Ahri 103 Akali 84 Akshan 166 Alistar 12 Ambessa 799 Amumu 32 Anivia 34 "
        "Annie 1 Aphelios 523 Ashe 22 AurelionSol 136 Aurora 893 Azir 268 Bard 432 Belveth 200 "
        "Blitzcrank 53 Brand 63 Braum 201 Briar 233 Caitlyn 51 Camille 164 Cassiopeia 69 "
        "Chogath 31 Corki 42 Darius 122 Diana 131 DrMundo 36 Draven 119 Ekko 245 Elise 60 "
        "Evelynn 28 Ezreal 81 Fiddlesticks 9 Fiora 114 Fizz 105 Galio 3 Gangplank 41 Garen 86 "
        "Gnar 150 Gragas 79 Graves 104 Gwen 887 Hecarim 120 Heimerdinger 74 Hwei 910 Illaoi 420 "
        "Irelia 39 Ivern 427 Janna 40 JarvanIV 59 Jax 24 Jayce 126 Jhin 202 Jinx 222 KSante 897 "
        "Kaisa 145 Kalista 429 Karma 43 Karthus 30 Kassadin 38 Katarina 55 Kayle 10 Kayn 141 "
        "Kennen 85 Khazix 121 Kindred 203 Kled 240 KogMaw 96 Leblanc 7 LeeSin 64 Leona 89 "
        "Lillia 876 Lissandra 127 Lucian 236 Lulu 117 Lux 99 Malphite 54 Malzahar 90 Maokai 57 "
        "MasterYi 11 Mel 800 Milio 902 MissFortune 21 MonkeyKing 62 Mordekaiser 82 Morgana 25 "
        "Naafiri 950 Nami 267 Nasus 75 Nautilus 111 Neeko 518 Nidalee 76 Nilah 895 Nocturne 56 "
        "Nunu 20 Olaf 2 Orianna 61 Ornn 516 Pantheon 80 Poppy 78 Pyke 555 Qiyana 246 Quinn 133 "
        "Rakan 497 Rammus 33 RekSai 421 Rell 526 Renata 888 Renekton 58 Rengar 107 Riven 92 "
        "Rumble 68 Ryze 13 Samira 360 Sejuani 113 Senna 235 Seraphine 147 Sett 875 Shaco 35 "
        "Shen 98 Shyvana 102 Singed 27 Sion 14 Sivir 15 Skarner 72 Smolder 901 Sona 37 Soraka "
        "16 Swain 50 Sylas 517 Syndra 134 TahmKench 223 Taliyah 163 Talon 91 Taric 44 Teemo 17 "
        "Thresh 412 Tristana 18 Trundle 48 Tryndamere 23 TwistedFate 4 Twitch 29 Udyr 77 Urgot "
        "6 Varus 110 Vayne 67 Veigar 45 Velkoz 161 Vex 711 Vi 254 Viego 234 Viktor 112 Vladimir "
        "8 Volibear 106 Warwick 19 Xayah 498 Xerath 101 XinZhao 5 Yasuo 157 Yone 777 Yorick 83 "
        "Yuumi 350 Zac 154 Zed 238 Zeri 221 Ziggs 115 Zilean 26 Zoe 142 Zyra 143";
    // Display names that differ from the key; every other champion's name equals its key.
    const std::pair<std::string_view, std::string_view> other_names[] = {
        {"AurelionSol", "Aurelion Sol"},
        {"Belveth", "Bel'Veth"},
        {"Chogath", "Cho'Gath"},
        {"DrMundo", "Dr. Mundo"},
        {"JarvanIV", "Jarvan IV"},
        {"KSante", "K'Sante"},
        {"Kaisa", "Kai'Sa"},
        {"Khazix", "Kha'Zix"},
        {"KogMaw", "Kog'Maw"},
        {"Leblanc", "LeBlanc"},
        {"LeeSin", "Lee Sin"},
        {"MasterYi", "Master Yi"},
        {"MissFortune", "Miss Fortune"},
        {"MonkeyKing", "Wukong"},
        {"Nunu", "Nunu & Willump"},
        {"RekSai", "Rek'Sai"},
        {"Renata", "Renata Glasc"},
        {"TahmKench", "Tahm Kench"},
        {"TwistedFate", "Twisted Fate"},
        {"Velkoz", "Vel'Koz"},
        {"XinZhao", "Xin Zhao"},
    };
    // A key in this list has damage ad; a key in mixed has mixed; any other has ap.
    const std::string_view ad =
        "Aatrox Akshan Ambessa Aphelios Ashe Belveth Briar Caitlyn Camille Darius Draven Ezreal "
        "Fiora Gangplank Garen Graves Hecarim Illaoi Irelia JarvanIV Jax Jayce Jhin Jinx KSante "
        "Kalista Kayn Khazix Kindred Kled LeeSin Lucian MasterYi MissFortune MonkeyKing Naafiri "
        "Nasus Nilah Nocturne Olaf Pantheon Poppy Pyke Qiyana Quinn RekSai Renekton Rengar "
        "Riven Samira Senna Sett Shaco Sion Sivir Skarner Talon Tristana Trundle Tryndamere "
        "Twitch Urgot Varus Vayne Vi Viego Volibear Xayah XinZhao Yasuo Yorick Zed Zeri";
    const std::string_view mixed =
        "Corki DrMundo Gnar Kaisa Kayle KogMaw Shyvana Smolder Udyr Warwick Yone";
    // The member pointer lets one loop check all six flags.
    struct Flag {
        bool ChampionTags::*member;
        bool listed;  // the list names the champions with the flag true, or false
        std::string_view keys;
    };
    // hard_cc is the one flag listed false: its list names the champions without it, and every
    // other champion has it.
    const Flag flags[] = {
        {&ChampionTags::sustain, true,
         "Aatrox Ambessa Aphelios Bard Belveth Briar Camille Chogath Darius DrMundo Ekko "
         "Fiddlesticks Fiora Gangplank Garen Gragas Gwen Hecarim Hwei Illaoi Irelia Janna "
         "KSante Karma Kayn Kindred Kled LeeSin Lillia Lulu Maokai MasterYi Milio Mordekaiser "
         "Naafiri Nami Nasus Nidalee Nilah Nocturne Nunu Olaf Pyke Rakan RekSai Renata Renekton "
         "Rengar Samira Senna Seraphine Sona Soraka Swain Sylas TahmKench Taric Trundle "
         "Tryndamere Udyr Viego Vladimir Volibear Warwick XinZhao Yorick Yuumi Zac Zilean"},
        {&ChampionTags::hard_cc, false,
         "Akali Akshan Corki DrMundo Ezreal Gangplank Graves Gwen Kaisa Karthus Katarina Kayle "
         "Khazix Kindred KogMaw Lucian MasterYi MissFortune Naafiri Nasus Olaf Rumble Samira "
         "Sivir Smolder Talon Teemo Tryndamere Twitch Vladimir Zed Zeri"},
        {&ChampionTags::dive, true,
         "Ahri Akali Akshan Ambessa Aurora Belveth Briar Camille Diana Ekko Elise Evelynn Fizz "
         "Gwen Hecarim Irelia JarvanIV Jax Kaisa Kassadin Katarina Kayn Kennen Khazix Kled "
         "Leblanc LeeSin MasterYi MonkeyKing Naafiri Nidalee Nocturne Pantheon Qiyana RekSai "
         "Renekton Rengar Riven Samira Shaco Shyvana Sylas Talon Tristana Tryndamere Udyr Vex "
         "Vi Viego Volibear Warwick XinZhao Yasuo Yone Zac Zed"},
        {&ChampionTags::poke, true,
         "Ahri Akshan Anivia Annie Aphelios Ashe AurelionSol Aurora Azir Bard Brand Caitlyn "
         "Cassiopeia Corki Ezreal Galio Gangplank Gnar Gragas Heimerdinger Hwei Jayce Jhin Jinx "
         "Kaisa Kalista Karma Karthus Kassadin Kayle Kennen KogMaw Leblanc Lillia Lissandra Lux "
         "Malzahar Mel MissFortune Morgana Neeko Nidalee Orianna Pantheon Quinn Rumble Ryze "
         "Senna Seraphine Sivir Smolder Sona Soraka Swain Syndra Taliyah Teemo TwistedFate "
         "Twitch Urgot Varus Veigar Velkoz Vex Viktor Vladimir Xayah Xerath Yuumi Zeri Ziggs "
         "Zilean Zoe Zyra"},
        {&ChampionTags::frontline, true,
         "Aatrox Alistar Amumu Blitzcrank Braum Chogath Darius DrMundo Galio Garen Gnar Gragas "
         "Hecarim Illaoi JarvanIV Jax KSante Kled Leona Malphite Maokai MonkeyKing Mordekaiser "
         "Nasus Nautilus Nunu Olaf Ornn Poppy Rammus RekSai Rell Renekton Rumble Sejuani Sett "
         "Shen Shyvana Singed Sion Skarner Swain TahmKench Taric Thresh Trundle Udyr Urgot Vi "
         "Volibear Warwick XinZhao Yorick Zac"},
        {&ChampionTags::engage, true,
         "Aatrox Alistar Ambessa Amumu Annie Ashe Azir Blitzcrank Braum Briar Camille Chogath "
         "Darius Diana Ekko Elise Fiddlesticks Fizz Galio Gnar Gragas Hecarim Illaoi Irelia "
         "JarvanIV Jax KSante Kalista Kayn Kennen Kled LeeSin Leona Lissandra Malphite Maokai "
         "MonkeyKing Mordekaiser Nautilus Neeko Nilah Nocturne Nunu Orianna Ornn Pantheon Poppy "
         "Pyke Qiyana Rakan Rammus RekSai Rell Renata Renekton Riven Sejuani Seraphine Sett "
         "Shen Shyvana Sion Skarner Sona Swain Sylas TahmKench Taliyah Taric Thresh Trundle "
         "TwistedFate Udyr Urgot Varus Vi Viego Volibear Warwick XinZhao Yasuo Yone Zac"},
    };
    // Splits on single blanks only, so a doubled blank would yield an empty word.
    const auto words = [](std::string_view text) {
        std::vector<std::string_view> out;
        for (auto word : std::views::split(text, ' ')) out.emplace_back(word.begin(), word.end());
        return out;
    };
    // Splits the list again on every call; a key counts as listed only on an exact word match.
    const auto listed = [&](std::string_view list, std::string_view key) {
        const auto keys = words(list);
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };

    const auto id_words = words(ids);
    // Checked before stepping by two, so id_words[i + 1] stays in range.
    ASSERT_EQ(id_words.size(), 2 * 170u);
    for (std::size_t i = 0; i < id_words.size(); i += 2) {
        const std::string_view key = id_words[i];
        SCOPED_TRACE(key);
        auto found = store().champions.find(key);
        ASSERT_NE(found, store().champions.end());
        const ChampionTags& tags = found->second;
        // Compared as text, with the stored id converted to decimal.
        EXPECT_EQ(std::to_string(tags.id), id_words[i + 1]);
        std::string_view name = key;
        for (const auto& [k, other] : other_names)
            if (k == key) name = other;
        EXPECT_EQ(tags.name, name);
        EXPECT_EQ(tags.damage_type, listed(ad, key)      ? D::ad
                                    : listed(mixed, key) ? D::mixed
                                                         : D::ap);
        for (const Flag& flag : flags)
            EXPECT_EQ(tags.*flag.member, listed(flag.keys, key) == flag.listed);
    }
    // The reverse direction: every key named in a flag list must exist, or a misspelled key would
    // just read as unlisted.
    for (const Flag& flag : flags)
        for (std::string_view key : words(flag.keys))
            EXPECT_TRUE(store().champions.contains(key)) << key;
}

// Two coroutines run on one io_context and both get the same pointer, which also equals
// tag_store(), showing the store is filled once and shared.
TEST(EmbeddedTags, FilledOnceForTheProcess) {
    boost::asio::io_context io;
    auto first = boost::asio::co_spawn(io, load_tag_store_once(), boost::asio::use_future);
    auto second = boost::asio::co_spawn(io, load_tag_store_once(), boost::asio::use_future);
    io.run();
    auto a = first.get();
    auto b = second.get();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(tag_store(), *a);
    EXPECT_EQ((*a)->items.size(), item_count);
    // The forms without a store read this one.
    EXPECT_EQ(champion_key_by_name("Wukong"), "MonkeyKing");
    // Equal pointers show the id and name forms reach the same stored record.
    EXPECT_EQ(champion_tags_by_id(62), champion_tags_by_name("Wukong"));
    qf::IdNameMap item_names;
    add_item_name(item_names, 1029);
    EXPECT_EQ(item_names.at(1029), "Cloth Armor");
}

// Two blanks per level, one member or element per line, [] for empty arrays, CR LF line
// ends throughout and after the closing brace, no tabs.
void expect_layout(std::string_view file) {
    // The file must end with the closing brace followed by CR LF.
    ASSERT_TRUE(file.ends_with("}\r\n"));
    EXPECT_EQ(file.find('\t'), std::string_view::npos);
    std::size_t depth = 0;
    bool opened_array = false;
    // Walks the file one CR LF line at a time; a last line without a terminator fails at the next
    // assertion.
    for (std::size_t start = 0; start < file.size();) {
        const std::size_t end = file.find("\r\n", start);
        ASSERT_NE(end, std::string_view::npos);
        const std::string_view line = file.substr(start, end - start);
        SCOPED_TRACE(line);
        // Rejects a lone CR or LF inside a line.
        ASSERT_EQ(line.find_first_of("\r\n"), std::string_view::npos);
        const std::size_t indent = line.find_first_not_of(' ');
        // A blank or all-space line fails here.
        ASSERT_NE(indent, std::string_view::npos);
        const char first = line[indent];
        // A closing line lowers the depth before its indent is checked, so } sits at the indent of
        // the line that opened it.
        if (first == '}' || first == ']') {
            ASSERT_GT(depth, 0u);
            --depth;
            // A ] straight after a line ending in [ is an empty array spread over two lines, which
            // the layout forbids.
            EXPECT_FALSE(opened_array && first == ']');  // an empty array is written []
        }
        // For example, a member of the top-level object has indent 2, and a member of an object
        // nested in it has indent 4.
        EXPECT_EQ(indent, 2 * depth);
        opened_array = line.ends_with("[");
        // An empty array written [] ends with ] rather than [, so it leaves the depth unchanged.
        if (line.ends_with("{") || opened_array) ++depth;
        start = end + 2;
    }
    EXPECT_EQ(depth, 0u);
}

TEST(EmbeddedTags, ChampionsFileBytes) {
    const std::string_view file = embedded_champions_json();
    // Exact byte size and line count pin the file, so any reformatting or edit shows here.
    EXPECT_EQ(file.size(), 40172u);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1882);
    // The prefix pins the order of the top-level keys and the first champion's opening lines.
    EXPECT_TRUE(file.starts_with(
        "{\r\n  \"schemaVersion\": 1,\r\n  \"note\": \"Hand-authored champion tags. These drive "
        "rule-based suggestions only, never statistics.\",\r\n  \"patch\": \"16.17.1\",\r\n"
        "  \"untagged\": [\r\n    \"Locke\",\r\n    \"Yunara\",\r\n    \"Zaahen\"\r\n  ],\r\n"
        "  \"champions\": {\r\n    \"Aatrox\": {\r\n      \"id\": 266,\r\n"));
    expect_layout(file);
}

TEST(EmbeddedTags, ItemsFileBytes) {
    const std::string_view file = embedded_items_json();
    expect_layout(file);
    // The items file records the patch its data comes from.
    EXPECT_NE(file.find("\r\n  \"patch\": \"16.4.1\",\r\n  \"items\": {\r\n"), file.npos);
    // Ids in ascending numeric order, four spaces in.
    std::vector<std::uint32_t> ids;
    // Item keys are the only lines that start with four spaces and a quote, so at + 7 skips CR LF,
    // the four spaces and the quote to land on the first digit; stoul stops at the closing quote.
    for (std::size_t at = file.find("\r\n    \""); at != file.npos;
         at = file.find("\r\n    \"", at + 1))
        ids.push_back(static_cast<std::uint32_t>(std::stoul(std::string(file.substr(at + 7, 10)))));
    // Sorted with no equal neighbours means strictly ascending, and the count matches the store,
    // so every item appears exactly once.
    EXPECT_EQ(ids.size(), item_count);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    // One whole record fixes member order, an answers array with one element per line, null damage
    // and an empty buildsInto written [].
    EXPECT_NE(file.find("    \"3075\": {\r\n      \"name\": \"Thornmail\",\r\n      \"cost\": 2450,"
                        "\r\n      \"answers\": [\r\n        \"armor\",\r\n        \"antiheal\"\r\n"
                        "      ],\r\n      \"damage\": null,\r\n      \"buildsInto\": [],\r\n"
                        "      \"isComponent\": false\r\n    },\r\n"),
              file.npos);
}

}  // namespace
