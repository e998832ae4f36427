#include "live/answer.hpp"

namespace qf::live {

json::ReadResult<RawAllGameData> read_raw_all_game_data(const boost::json::value&) {
    return RawAllGameData{};
}

}  // namespace qf::live
