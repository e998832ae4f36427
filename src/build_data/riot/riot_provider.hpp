#pragma once
// The build provider that answers from a folder of local build files,
// `<dataRoot>/<championKey>/<role>.json`, read afresh for every lookup. A file over 4 MiB is
// refused as unreadable, before it is read.

#include <filesystem>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "build_data/provider.hpp"

namespace qf {

class RiotProvider final : public BuildProvider {
public:
    // Files are read on `blocking` (the runtime's blocking pool); the rest runs on the caller's
    // executor.
    RiotProvider(std::filesystem::path data_root, std::string label,
                 boost::asio::any_io_executor blocking);

    std::string_view provider_label() const noexcept override { return label_; }
    boost::asio::awaitable<FetchOutcome> fetch(const BuildRequest& request) const override;
    // The role whose file has the most games (the earlier role on a tie); files that are
    // missing, blank, do not parse or have no games count are passed over.
    boost::asio::awaitable<InferOutcome> infer_role(const std::string& champion_key) const override;

    const std::filesystem::path& data_root() const noexcept { return data_root_; }

private:
    std::filesystem::path data_root_;
    std::string label_;
    boost::asio::any_io_executor blocking_;
};

}  // namespace qf
