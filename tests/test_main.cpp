// The entry of every test program. A subsystem from graphics up installs its hooks, and so those
// of every subsystem below it, before any test runs, as the program entry does; the build names
// its install step and the header declaring it.
#include <gtest/gtest.h>

#ifdef VELMORIN_INSTALL_HOOKS
#include VELMORIN_HOOKS_HEADER

namespace {

class installed_hooks : public testing::Environment {
public:
    void SetUp() override { VELMORIN_INSTALL_HOOKS(); }
};

}  // namespace
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
#ifdef VELMORIN_INSTALL_HOOKS
    testing::AddGlobalTestEnvironment(new installed_hooks);
#endif
    return RUN_ALL_TESTS();
}
