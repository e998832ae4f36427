/*
 * Pins the two text forms of every ProviderError kind: the user message from
 * describe_provider_error and the structured diagnostic_form. It also checks which champion keys
 * check_champion_key accepts and the error it returns for the rest.
 */
#include <gtest/gtest.h>

#include "build_data/champion_key.hpp"
#include "build_data/provider_error.hpp"

namespace qf {
namespace {

// Quotes inside a value are escaped with a backslash in both forms; the provider, path and detail
// appear verbatim.
TEST(ProviderError, MessagesAndDiagnosticForms) {
    const struct {
        ProviderError error;
        std::string_view message, diagnostic;
    } cases[] = {
        {ProviderError::unknown_role("mid \"lane\""), R"(unknown role: "mid \"lane\"")",
         R"(UnknownRole("mid \"lane\""))"},
        {ProviderError::invalid_champion_key("Kai'Sa"), R"(invalid champion key: "Kai'Sa")",
         R"(InvalidChampionKey("Kai'Sa"))"},
        {ProviderError::transport("OP.GG", "timed out"), "OP.GG is not reachable: timed out",
         R"(Transport { provider: "OP.GG", detail: "timed out" })"},
        {ProviderError::protocol("OP.GG", "no result"),
         "OP.GG returned an unexpected response: no result",
         R"(Protocol { provider: "OP.GG", detail: "no result" })"},
        {ProviderError::upstream("OP.GG", "rate limited"), "OP.GG reported an error: rate limited",
         R"(Upstream { provider: "OP.GG", detail: "rate limited" })"},
        {ProviderError::mapping("OP.GG", "Ahri", "middle", "no items"),
         "could not read a build for Ahri middle out of the OP.GG response: no items",
         R"(Mapping { provider: "OP.GG", champion: "Ahri", role: "middle", detail: "no items" })"},
        {ProviderError::io("/data/Ahri/middle.json", "Is a directory (os error 21)"),
         "could not read /data/Ahri/middle.json: Is a directory (os error 21)",
         R"x(Io { path: "/data/Ahri/middle.json", detail: "Is a directory (os error 21)" })x"},
        {ProviderError::malformed_file("a.json", "trailing comma at line 3 column 5"),
         "a.json is not valid build data: trailing comma at line 3 column 5",
         R"(MalformedFile { path: "a.json", detail: "trailing comma at line 3 column 5" })"},
        {ProviderError::config("unknown provider \"x\""),
         "provider configuration is invalid: unknown provider \"x\"",
         R"(Config("unknown provider \"x\""))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe_provider_error(c.error), c.message);
        EXPECT_EQ(diagnostic_form(c.error), c.diagnostic);
    }
}

// Accepts 1 to 32 ASCII letters and digits and returns the key unchanged, case included.
TEST(CheckChampionKey, AcceptsOnlyShortAsciiAlphanumerics) {
    for (const std::string_view key :
         {"A", "MonkeyKing", "aHrI", "Champion123", "abcdefghijklmnopqrstuvwxyz012345"}) {
        const auto checked = check_champion_key(key);
        ASSERT_TRUE(checked.has_value()) << key;
        EXPECT_EQ(*checked, key);
    }
    // Rejects empty keys, a 33-character key, spaces, punctuation, non-ASCII letters and a
    // trailing newline; the error carries the key exactly as given.
    for (const std::string_view key :
         {"", "abcdefghijklmnopqrstuvwxyz0123456", "Lee Sin", "Kai'Sa", "Dr.Mundo", "Nunu_Willump",
          "Ahri ", " Ahri", "Nidalée", "Ahri\n"}) {
        const auto checked = check_champion_key(key);
        ASSERT_FALSE(checked.has_value()) << key;
        EXPECT_EQ(checked.error(), ProviderError::invalid_champion_key(std::string(key)));
    }
    // A quote inside the rejected key is escaped in the message.
    EXPECT_EQ(describe_provider_error(check_champion_key("Bad\"Key").error()),
              R"(invalid champion key: "Bad\"Key")");
}

}  // namespace
}  // namespace qf
