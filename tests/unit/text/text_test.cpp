/*
 * Checks the text helpers: trimming, ASCII lowercasing, UTF-8 validation, lossy decoding, encoding
 * and decoding of single code points, and byte-size formatting. Trimming removes exactly the code
 * points with the Unicode White_Space property, so look-alikes such as the zero width space and
 * the byte-order mark stay. An invalid byte ends trimming where it stands. Validation reports how
 * many leading bytes were valid, and lossy decoding puts one U+FFFD in place of each maximal
 * invalid subpart.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/byte_size.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace {

using namespace std::string_view_literals;
using qf::text::decode_lossy;
using qf::text::trim;
using qf::text::trim_end;
using qf::text::trim_start;
using qf::text::validate_utf8;

TEST(Trim, RemovesExactlyTheWhiteSpaceList) {
    struct Case {
        std::string_view in, both, start, end;
    };
    // The NUL row uses sv literals so that the embedded NUL is part of the view; NUL is not
    // White_Space, so only the spaces around it go. In the last row the bytes at the end are
    // invalid, so trim_end keeps the space before them.
    const Case cases[] = {
        {"", "", "", ""},
        {"  a b  ", "a b", "a b  ", "  a b"},
        {"\t\n\v\f\r x \r\n", "x", "x \r\n", "\t\n\v\f\r x"},
        // NEL, NO-BREAK SPACE, OGHAM SPACE MARK, IDEOGRAPHIC SPACE
        {"\u0085\u00a0x\u1680\u3000", "x", "x\u1680\u3000", "\u0085\u00a0x"},
        // EN QUAD .. HAIR SPACE, LINE / PARAGRAPH SEPARATOR, NARROW NBSP, MEDIUM MATHEMATICAL SPACE
        {"\u2000\u2005\u200a-\u2028\u2029\u202f\u205f", "-", "-\u2028\u2029\u202f\u205f",
         "\u2000\u2005\u200a-"},
        // Not White_Space: ZERO WIDTH SPACE, MONGOLIAN VOWEL SEPARATOR, BOM, NUL
        {"\u200bx\u180e", "\u200bx\u180e", "\u200bx\u180e", "\u200bx\u180e"},
        {"\ufeffx", "\ufeffx", "\ufeffx", "\ufeffx"},
        {" \0 "sv, "\0"sv, "\0 "sv, " \0"sv},
        {" \u3000 ", "", "", ""},
        // Non-Latin text keeps its inner spaces.
        {" 日本 語 ", "日本 語", "日本 語 ", " 日本 語"},
        // Invalid bytes are not white space and stop trimming.
        {" \xff ", "\xff", "\xff ", " \xff"},
        {"x \xe3\x80", "x \xe3\x80", "x \xe3\x80", "x \xe3\x80"},
    };
    // SCOPED_TRACE puts the input into every failure message for that row.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in));
        EXPECT_EQ(trim(c.in), c.both);
        EXPECT_EQ(trim_start(c.in), c.start);
        EXPECT_EQ(trim_end(c.in), c.end);
    }
    // is_blank holds when trimming would leave nothing, NO-BREAK SPACE included.
    EXPECT_TRUE(qf::text::is_blank(" \u00a0\t"));
    EXPECT_FALSE(qf::text::is_blank(" x "));
}

TEST(AsciiLowercase, ChangesOnlyAsciiLetters) {
    // Only A to Z change; À, É, Σ and Α keep their case and ß is left alone.
    EXPECT_EQ(qf::text::ascii_lowercase("OP.GG Riot_Z09"), "op.gg riot_z09");
    EXPECT_EQ(qf::text::ascii_lowercase("ÀÉ Straße ΣΑ"), "ÀÉ straße ΣΑ");
    EXPECT_EQ(qf::text::ascii_lowercase(""), "");
}

TEST(Utf8, Validation) {
    struct Case {
        std::string_view bytes;
        bool valid;
        std::size_t valid_up_to;
    };
    // valid_up_to counts the bytes before the first invalid sequence; for valid input it is not
    // read, and 0 is only a placeholder. For é followed by a lone lead byte it is 2, because é
    // takes two bytes.
    const Case cases[] = {
        {"", true, 0},
        {"plain ascii", true, 0},
        {"é € 😀 \u0378", true, 0},
        {"\xf4\x8f\xbf\xbf", true, 0},   // U+10FFFF
        {"\xef\xbb\xbf{}", true, 0},     // a byte-order mark is valid UTF-8
        {"ab\x80", false, 2},            // lone continuation byte
        {"a\xc0\x80", false, 1},         // overlong NUL
        {"\xe0\x80\xaf", false, 0},      // overlong
        {"x\xed\xa0\x80", false, 1},     // surrogate U+D800
        {"\xf4\x90\x80\x80", false, 0},  // above U+10FFFF
        {"ok\xe2\x82", false, 2},        // truncated at the end
        {"\xff", false, 0},
        {"é\xc3", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bytes));
        const auto r = validate_utf8(c.bytes);
        EXPECT_EQ(r.has_value(), c.valid);
        EXPECT_EQ(qf::text::is_valid_utf8(c.bytes), c.valid);
        // On success the returned view holds the same bytes as the input.
        if (r) {
            EXPECT_EQ(*r, c.bytes);
        } else {
            EXPECT_EQ(r.error().valid_up_to, c.valid_up_to);
            // Every failure gives the same message, whatever went wrong.
            EXPECT_EQ(r.error().message(), "stream did not contain valid UTF-8");
        }
    }
}

TEST(Utf8, LossyDecodingReplacesMaximalSubparts) {
    const std::string_view r = "\uFFFD";
    struct Case {
        std::string_view in;
        std::string out;
    };
    // An overlong, surrogate or out-of-range sequence fails at or right after its first byte, so
    // each of its bytes becomes one U+FFFD. A well-started but cut-off sequence becomes a single
    // U+FFFD, which in the last row comes before the complete euro sign.
    const Case cases[] = {
        {"valid é 😀", "valid é 😀"},
        // The example of the Unicode standard (U+FFFD substitution of maximal subparts).
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + std::string(r) + std::string(r) + std::string(r) + "b" + std::string(r) + "c" +
             std::string(r) + std::string(r) + "d"},
        {"\xed\xa0\x80", std::string(r) + std::string(r) + std::string(r)},  // surrogate: three
        {"\xf0\x80\x80", std::string(r) + std::string(r) + std::string(r)},  // overlong lead: three
        {"\xc0\xaf", std::string(r) + std::string(r)},
        {"x\xe2\x82", "x" + std::string(r)},  // truncated: one
        {"\xf4\x90\x80\x80!",
         std::string(r) + std::string(r) + std::string(r) + std::string(r) + "!"},
        {"\xe2\x82\xe2\x82\xac", std::string(r) + "€"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in));
        EXPECT_EQ(decode_lossy(c.in), c.out);
    }
}

TEST(Utf8, AppendAndDecodeRoundTrip) {
    // Each code point is encoded with append_utf8. decode_front must read it back as valid with a
    // length equal to the whole encoding, and decode_back must find it after a leading x.
    for (char32_t c :
         {U'\0', U'A', U'\u00e9', U'\u20ac', U'\uffff', U'\U0001F600', U'\U0010FFFF'}) {
        std::string s;
        qf::text::append_utf8(s, c);
        const auto d = qf::text::decode_front(s);
        EXPECT_TRUE(d.valid);
        EXPECT_EQ(d.code_point, c);
        EXPECT_EQ(d.length, s.size());
        EXPECT_EQ(qf::text::decode_back("x" + s).code_point, c);
    }
    std::string s;
    // A surrogate cannot be encoded, so append_utf8 writes U+FFFD in its place.
    qf::text::append_utf8(s, 0xD800);  // not a scalar value
    EXPECT_EQ(s, "\uFFFD");
}

// A unit is used only for an exact multiple: 1500 is not a whole KiB, and 4 MiB plus 1 is not a
// whole KiB either, so both stay in bytes.
TEST(FormatSize, IsTheLargestWholeUnit) {
    EXPECT_EQ(qf::text::format_size(16 * 1024 * 1024), "16 MiB");
    EXPECT_EQ(qf::text::format_size(1024), "1 KiB");
    EXPECT_EQ(qf::text::format_size(1500), "1500 bytes");
    EXPECT_EQ(qf::text::format_size(4 * 1024 * 1024 + 1), "4194305 bytes");
    EXPECT_EQ(qf::text::format_size(0), "0 bytes");
}

}  // namespace
