// The strict reader: a typed walk of the whole document written back with the writer. What the
// walk accepts must be valid JSON once written, must read back to the same text, and must be
// accepted by skip_value and capture_value as well.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/parse_options.hpp>

#include "fuzz_check.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace {

using qf::json::Reader;
using qf::json::ReadResult;
using qf::json::Token;
using qf::json::Writer;

// Each input is walked twice, numbers read as doubles and then as 64-bit integers, so a number the
// integer reader refuses fails only that pass.
enum class Numbers { AsDouble, AsInteger };

// Copies the value at the reader's position into the writer, recursing into arrays and objects;
// the first reader error is returned as it stands, leaving the writer half filled.
ReadResult<void> walk(Reader& r, Writer& w, Numbers numbers) {
    auto token = r.peek();
    if (!token) return std::unexpected(token.error());
    switch (*token) {
        case Token::Null: {
            auto null = r.take_null();
            if (!null) return std::unexpected(null.error());
            w.null();
            return {};
        }
        case Token::True:
        case Token::False: {
            auto b = r.read_bool();
            if (!b) return std::unexpected(b.error());
            w.boolean(*b);
            return {};
        }
        case Token::Number: {
            if (numbers == Numbers::AsInteger) {
                auto n = r.read_i64();
                if (!n) return std::unexpected(n.error());
                w.i64(*n);
                return {};
            }
            auto d = r.read_f64();
            if (!d) return std::unexpected(d.error());
            w.f64(*d);
            return {};
        }
        case Token::String: {
            auto s = r.read_str();
            if (!s) return std::unexpected(s.error());
            w.string(*s);
            return {};
        }
        case Token::Array: {
            // The opening result already has this function's result type, so a failure is passed
            // straight up.
            if (auto open = r.begin_array(); !open) return open;
            w.raw("[");
            // next_element answers false at the closing bracket; a comma goes before every element
            // but the first, so the empty array writes as [] and two elements as [a,b].
            for (bool first = true;; first = false) {
                auto more = r.next_element();
                if (!more) return std::unexpected(more.error());
                if (!*more) break;
                if (!first) w.raw(",");
                if (auto e = walk(r, w, numbers); !e) return e;
            }
            w.raw("]");
            return {};
        }
        case Token::Object: {
            if (auto open = r.begin_object(); !open) return open;
            w.raw("{");
            for (bool first = true;; first = false) {
                auto key = r.next_member();
                if (!key) return std::unexpected(key.error());
                if (!*key) break;
                if (!first) w.raw(",");
                // The key goes back through the writer's string escaping, not as the input spelled
                // it, which is why the written text may differ from the input.
                w.string(**key);
                w.raw(":");
                if (auto e = walk(r, w, numbers); !e) return e;
            }
            w.raw("}");
            return {};
        }
        case Token::Invalid:
        case Token::End:
            break;
    }
    // Let the reader raise its own syntax error.
    return r.skip_value();
}

// The written form of a whole document, or empty when the reader refuses it.
std::string written(std::string_view text, Numbers numbers) {
    Reader r(text);
    Writer w;
    auto walked = walk(r, w, numbers);
    // finish runs only after a successful walk, so whatever it refuses after the value refuses the
    // whole input as well.
    if (walked) walked = r.finish();
    if (!walked) {
        (void)qf::json::describe_read_error(walked.error());
        return {};
    }
    return std::move(w).take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = qf::fuzz::as_text(data, size);

    for (const auto numbers : {Numbers::AsDouble, Numbers::AsInteger}) {
        const std::string out = written(text, numbers);
        // An empty result marks an input the reader refused, and those are skipped.
        if (out.empty()) continue;

        boost::json::parse_options options;
        // Boost is given one level more than the reader's default limit, so it does not refuse a
        // document only for nesting that the reader accepted.
        options.max_depth = Reader::default_depth_limit + 1;
        QF_FUZZ_CHECK(qf::fuzz::is_json(out, options));
        // Writing must be a fixed point: the written text, walked again in the same mode, gives
        // itself back.
        QF_FUZZ_CHECK(written(out, numbers) == out);

        // The original input, not its written form, must also pass skip_value and then finish.
        Reader skipping(text);
        auto skipped = skipping.skip_value();
        if (skipped) skipped = skipping.finish();
        QF_FUZZ_CHECK(skipped.has_value());

        Reader capturing(text);
        auto captured = capturing.capture_value();
        QF_FUZZ_CHECK(captured.has_value());
        // Walking the captured text must give the same written form as the whole input, so the
        // capture covers the full value.
        QF_FUZZ_CHECK(written(*captured, numbers) == out);
    }
    return 0;
}
