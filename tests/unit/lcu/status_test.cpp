/*
 * Covers the status events of the lcu module: each kind's JSON form byte for byte, equality,
 * cloning, and sending through a bounded channel. json_of runs write_lcu_status into a fresh
 * writer and takes its text. The channel test drives one coroutine on an io_context until it
 * finishes, then checks the two delivery results it stored.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "lcu/status.hpp"

namespace qf::lcu {
namespace {

std::string json_of(const LcuStatus& status) {
    json::Writer writer;
    write_lcu_status(writer, status);
    return std::move(writer).take();
}

TEST(LcuStatusJson, EveryKindByteForByte) {
    // Every object leads with its event name. A backslash, a double quote, a tab and byte 0x01 are
    // escaped, while '/', byte 0x7f and non-ASCII UTF-8 pass through raw. 4294967295 and
    // 2147483648 are written as unsigned numbers.
    const std::pair<LcuStatus, std::string_view> cases[] = {
        {LcuStatus::ClientOffline{}, R"({"event":"clientOffline","searched":[]})"},
        {LcuStatus::ClientOffline{
             {"C:\\Riot Games\\League of Legends\\lockfile", "/tmp/a\"b/lockfile"}},
         R"({"event":"clientOffline","searched":["C:\\Riot Games\\League of Legends\\lockfile","/tmp/a\"b/lockfile"]})"},
        {LcuStatus::LockfileUnreadable{"C:\\x\\lockfile", "Permission denied (os error 13)"},
         R"j({"event":"lockfileUnreadable","path":"C:\\x\\lockfile","detail":"Permission denied (os error 13)"})j"},
        {LcuStatus::LockfileUnreadable{"/home/zoë/ロック", "a\tb\x01/\x7f"},
         "{\"event\":\"lockfileUnreadable\",\"path\":\"/home/zoë/"
         "ロック\",\"detail\":\"a\\tb\\u0001/\x7f\"}"},
        {LcuStatus::ClientConnected{}, R"({"event":"clientConnected"})"},
        {LcuStatus::Entered{}, R"({"event":"entered"})"},
        {LcuStatus::Locked{103, "Ahri", "middle"},
         R"({"event":"locked","championId":103,"championKey":"Ahri","assignedPosition":"middle"})"},
        {LcuStatus::Locked{4294967295u, "Zaahen", ""},
         R"({"event":"locked","championId":4294967295,"championKey":"Zaahen","assignedPosition":""})"},
        {LcuStatus::CompChanged{{103, 84}, {266}},
         R"({"event":"compChanged","ally":[103,84],"enemy":[266]})"},
        {LcuStatus::CompChanged{{}, {}}, R"({"event":"compChanged","ally":[],"enemy":[]})"},
        {LcuStatus::CompChanged{{0, 2147483648u}, {}},
         R"({"event":"compChanged","ally":[0,2147483648],"enemy":[]})"},
        {LcuStatus::Unreadable{"champ select is running but the client sent no team"},
         R"({"event":"unreadable","reason":"champ select is running but the client sent no team"})"},
        {LcuStatus::Left{}, R"({"event":"left"})"},
    };
    for (const auto& [status, expected] : cases) EXPECT_EQ(json_of(status), expected);
}

// Lists compare in order and strings byte for byte, so swapped paths or a drive letter in another
// case differ. Two different kinds never compare equal, even when neither carries fields.
TEST(LcuStatusEquality, FieldsCompareExactlyAndInOrder) {
    using S = LcuStatus;
    EXPECT_EQ(S(S::ClientOffline{{"a", "b"}}), S(S::ClientOffline{{"a", "b"}}));
    EXPECT_NE(S(S::ClientOffline{{"a", "b"}}), S(S::ClientOffline{{"b", "a"}}));
    EXPECT_NE(S(S::ClientOffline{{"C:\\x"}}), S(S::ClientOffline{{"c:\\x"}}));
    EXPECT_NE(S(S::LockfileUnreadable{"p", "d1"}), S(S::LockfileUnreadable{"p", "d2"}));
    EXPECT_EQ(S(S::Entered{}), S(S::Entered{}));
    EXPECT_NE(S(S::Entered{}), S(S::Left{}));
    EXPECT_NE(S(S::ClientOffline{}), S(S::ClientConnected{}));
    EXPECT_NE(S(S::CompChanged{{1, 2}, {}}), S(S::CompChanged{{2, 1}, {}}));
    EXPECT_NE(S(S::Locked{1, "Ahri", "middle"}), S(S::Locked{1, "Ahri", "top"}));
}

TEST(LcuStatusClone, IsIndependentOfItsSource) {
    auto source =
        std::make_unique<LcuStatus>(LcuStatus::ClientOffline{{"/a/lockfile", "/b/lockfile"}});
    LcuStatus copy = clone_lcu_status(*source);
    EXPECT_EQ(copy, *source);
    // The source is freed before the copy is compared and written, so the test fails if the copy
    // still depends on the source's storage.
    source.reset();
    EXPECT_EQ(json_of(copy),
              R"({"event":"clientOffline","searched":["/a/lockfile","/b/lockfile"]})");
}

TEST(SendLcuEvent, QueuesThenReportsTheReceiverGone) {
    boost::asio::io_context io;
    auto [tx, rx] = runtime::make_channel<LcuStatus>(lcu_events_capacity);
    std::optional<runtime::Delivery> first_back, second_back;
    const LcuStatus annie = LcuStatus::Locked{1, "Annie", ""};
    boost::asio::co_spawn(
        io,
        [&, &tx = tx, &rx = rx]() -> boost::asio::awaitable<void> {
            // This send is awaited before anything receives, so the channel must hold one value
            // with no receiver waiting.
            first_back = co_await send_lcu_event(tx, LcuStatus::Entered{});
            auto received = co_await rx.receive();
            EXPECT_EQ(received, LcuStatus(LcuStatus::Entered{}));
            { auto gone = std::move(rx); }
            second_back = co_await send_lcu_event(tx, annie);
        },
        boost::asio::detached);
    // Runs until the coroutine completes. The lambda's reference captures stay valid because every
    // local outlives this call.
    io.run();
    EXPECT_EQ(first_back, runtime::Delivery::delivered);
    EXPECT_EQ(second_back, runtime::Delivery::receiver_gone);
}

}  // namespace
}  // namespace qf::lcu
