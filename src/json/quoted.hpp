#pragma once
// The quoted form of an outside text, the one way every message shows such a text:
// in double quotes; a backslash and a double quote get a backslash in front; tab, carriage
// return, line feed and NUL become \t, \r, \n and \0; any other control character and every
// character that is not printable (general categories Cc, Cf, Cs, Co, Cn, Zl, Zp, Zs other
// than the space, and Grapheme_Extend marks such as combining accents) becomes \u{…} with its
// code point in lower-case hexadecimal; every other character, non-ASCII included, stays.
// A byte that is not part of valid UTF-8 is shown as \x followed by two upper-case hex digits.

#include <string>
#include <string_view>

namespace qf::json {

std::string quoted(std::string_view text);
void append_quoted(std::string& out, std::string_view text);

}  // namespace qf::json
