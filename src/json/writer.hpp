#pragma once
// Compact JSON output with the program's fixed escaping and number layout.
//
//   json::Writer w;
//   json::Object o(w);
//   o.key("status").string("found");
//   o.key("games").u64(12);
//   o.end();
//   std::string text = std::move(w).take();
//
// Writing goes into memory and cannot fail.

#include <cstdint>
#include <string>
#include <string_view>

namespace qf::json {

class Writer {
public:
    explicit Writer(std::size_t reserve = 128) { out_.reserve(reserve); }

    void raw(std::string_view text) { out_.append(text); }
    void string(std::string_view text);
    void u64(std::uint64_t value);
    void i64(std::int64_t value);
    void f64(double value);  // null when not finite
    void boolean(bool value) { raw(value ? "true" : "false"); }
    void null() { raw("null"); }

    const std::string& text() const noexcept { return out_; }
    std::string take() && noexcept { return std::move(out_); }

private:
    std::string out_;
};

// Appends `text` as a JSON string: quotes, backslashes and control characters escaped,
// everything else (non-ASCII included) unchanged.
void append_string(std::string& out, std::string_view text);

// Appends a finite double in its shortest round-trip form, plain decimal when the exponent of
// the first significant digit lies in [-5, 15] (whole values end in ".0"), else exponent form
// ("1e+16", "1.5e-7"). Not finite: "null".
void append_f64(std::string& out, double value);

// An object open in a writer: writes "{" now, "}" at end(), and the separating commas.
class Object {
public:
    explicit Object(Writer& writer) : w_(writer) { w_.raw("{"); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Writes the separator and `"name":`; the caller writes the value next.
    Writer& key(std::string_view name);
    Writer& writer() noexcept { return w_; }
    void end() { w_.raw("}"); }

private:
    Writer& w_;
    bool has_member_ = false;
};

// An array open in a writer: writes "[" now, "]" at end(); next() writes the separator.
class Array {
public:
    explicit Array(Writer& writer) : w_(writer) { w_.raw("["); }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    Writer& next();
    void end() { w_.raw("]"); }

private:
    Writer& w_;
    bool has_element_ = false;
};

}  // namespace qf::json
