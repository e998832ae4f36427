// The value readers: a document parsed whole, then every node read as each kind. Integers come
// out normalised (the sign tells the kind), a document that parses also passes the strict
// reader, and the serialised value parses back to the same value.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "fuzz_check.hpp"
#include "json/reader.hpp"
#include "json/value_reader.hpp"

namespace {

namespace json = qf::json;

// Equal values, where doubles may differ in their last bits: Boost.JSON 1.81 parses numbers of
// many digits to a neighbour of the nearest double, so a serialised double may read back as
// another neighbour.
bool same_value(const boost::json::value& a, const boost::json::value& b) {
    if (a.is_double() && b.is_double()) {
        const double x = a.get_double(), y = b.get_double();
        return x == y || std::fabs(x - y) <= 1e-15 * std::max(std::fabs(x), std::fabs(y));
    }
    if (a.kind() != b.kind()) return false;
    if (a.is_array()) {
        const auto &p = a.get_array(), &q = b.get_array();
        if (p.size() != q.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i)
            if (!same_value(p[i], q[i])) return false;
        return true;
    }
    if (a.is_object()) {
        const auto &p = a.get_object(), &q = b.get_object();
        if (p.size() != q.size()) return false;
        for (const auto& m : p) {
            const auto* other = q.if_contains(m.key());
            if (!other || !same_value(m.value(), *other)) return false;
        }
        return true;
    }
    return a == b;
}

void read_every_way(const boost::json::value& v) {
    (void)json::describe_value(v);
    const auto u64 = json::read_u64(v);
    QF_FUZZ_CHECK(u64.has_value() == v.is_uint64());
    if (v.is_int64()) QF_FUZZ_CHECK(v.get_int64() < 0);
    if (auto u32 = json::read_u32(v); u32) QF_FUZZ_CHECK(u64 && *u64 == *u32);
    if (auto i32 = json::read_i32(v); i32) QF_FUZZ_CHECK(v.is_uint64() || v.is_int64());
    (void)json::read_i64(v);
    if (auto f = json::read_f64(v); f) QF_FUZZ_CHECK(v.is_number());
    (void)json::read_bool(v);
    if (auto s = json::read_str(v); s) QF_FUZZ_CHECK(v.is_string());
    (void)json::read_array(v);
    if (auto o = json::read_object(v); o) {
        const auto members = json::sorted_members(**o);
        QF_FUZZ_CHECK(members.size() == (*o)->size());
        for (std::size_t i = 1; i < members.size(); ++i)
            QF_FUZZ_CHECK(members[i - 1]->key() < members[i]->key());
        for (const auto* m : members) QF_FUZZ_CHECK(json::find_member(**o, m->key()) != nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = qf::fuzz::as_text(data, size);
    auto doc = json::parse_value(text);
    if (!doc) {
        (void)json::describe_read_error(doc.error());
        return 0;
    }

    json::Reader strict(text);
    auto skipped = strict.skip_value();
    if (skipped) skipped = strict.finish();
    QF_FUZZ_CHECK(skipped.has_value());

    // Every node, without recursion.
    bool finite = true;
    std::vector<const boost::json::value*> todo{&*doc};
    while (!todo.empty()) {
        const auto* v = todo.back();
        todo.pop_back();
        read_every_way(*v);
        if (v->is_double() && !std::isfinite(v->get_double())) finite = false;
        if (v->is_array())
            for (const auto& e : v->get_array()) todo.push_back(&e);
        else if (v->is_object())
            for (const auto& m : v->get_object()) todo.push_back(&m.value());
    }

    // Boost.JSON reads "1e4400" as infinity but writes infinity as "1e99999", which it refuses
    // to read; the readers refuse infinity anyway.
    if (!finite) return 0;
    const std::string again = boost::json::serialize(*doc);
    auto reparsed = json::parse_value(again);
    QF_FUZZ_CHECK(reparsed.has_value());
    QF_FUZZ_CHECK(same_value(*reparsed, *doc));
    return 0;
}
