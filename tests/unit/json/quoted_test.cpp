#include <gtest/gtest.h>

#include <string_view>

#include "json/quoted.hpp"

namespace {

using namespace std::string_view_literals;

TEST(Quoted, EscapesWhatIsNotPrintable) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"riot", R"("riot")"},
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"it's", R"("it's")"},  // single quotes stay
        {"\t\r\n\0"sv, R"("\t\r\n\0")"},
        {"\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")"},
        {"\u0085", R"("\u{85}")"},                              // NEL (Cc)
        {" a b ", R"(" a b ")"},                                // the space stays
        {"\u00a0\u3000\u2009", R"("\u{a0}\u{3000}\u{2009}")"},  // other spaces (Zs)
        {"\u2028\u2029", R"("\u{2028}\u{2029}")"},              // line and paragraph separators
        {"\u200b\u200d\ufeff\u00ad", R"("\u{200b}\u{200d}\u{feff}\u{ad}")"},  // format characters
        {"e\u0301", R"("e\u{301}")"},  // combining acute accent
        {"\u0301x", R"("\u{301}x")"},
        {"\u0928\u093f", "\"\u0928\u093f\""},            // a spacing mark (Mc) is printable
        {"\ue000\U000F0000", R"("\u{e000}\u{f0000}")"},  // private use
        {"\u0378", R"("\u{378}")"},                      // unassigned
        {"日本語 한국어 Кириллица ελληνικά", R"("日本語 한국어 Кириллица ελληνικά")"},
        {"Kai'Sa é ß 😀 €", R"("Kai'Sa é ß 😀 €")"},
        {"\xff", R"("\xFF")"},
        {"a\xe2\x82", R"("a\xE2\x82")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in));
        EXPECT_EQ(qf::json::quoted(c.in), c.out);
    }
    // append_quoted writes the same form onto the end of an existing string, keeping what is
    // already there.
    std::string out = "x=";
    qf::json::append_quoted(out, "\"");
    EXPECT_EQ(out, R"(x="\"")");
}

}  // namespace
