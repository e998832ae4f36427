#include "updater/plugin.hpp"

namespace qf::updater {
namespace {

class UpdaterPlugin final : public shell::Plugin {
public:
    std::string_view name() const override { return "updater"; }
};

}  // namespace

std::shared_ptr<shell::Plugin> make_plugin() { return std::make_shared<UpdaterPlugin>(); }

}  // namespace qf::updater
