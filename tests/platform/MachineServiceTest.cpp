/*
 * Tests how the machine-wide service is detected. Marker file paths come from an environment
 * variable split on colons: empty pieces are dropped, an empty value gives no markers, and an
 * unset variable gives one default path. The installed check passes once any listed marker file
 * exists. ScopedVariable sets a variable for one scope and then restores it, so each block sees
 * only its own value.
 */
#include "platform/MachineService.h"
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace horavex;

namespace {

constexpr const char* Variable = "HORAVEX_TEST_SERVICE_FILES";

// Sets an environment variable for one test and puts back what was there.
class ScopedVariable {
public:
    // Saves the previous value before changing anything; a null value leaves the variable unset
    // for the scope.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Puts back the saved value, or unsets the variable if it was unset before, so no setting
    // leaks into later tests.
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Not copyable, so only one object ever restores a given variable.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(MachineService, MarkerFilesFromTheEnvironment) {
    {
        // The doubled colon makes an empty piece, which the expected result leaves out.
        const ScopedVariable given(Variable, "/a/b.conf::/c");
        EXPECT_EQ(platform::MachineServiceMarkers(Variable),
                  (std::vector<std::string>{"/a/b.conf", "/c"}));
    }
    {
        const ScopedVariable none(Variable, "");
        EXPECT_TRUE(platform::MachineServiceMarkers(Variable).empty());
    }
    const ScopedVariable unset(Variable, nullptr);
    EXPECT_EQ(
        platform::MachineServiceMarkers(Variable),
        std::vector<std::string>{"/etc/systemd/system/multi-user.target.wants/horavex.service"});
}

TEST(MachineService, InstalledWhenAMarkerExistsOrTheNameIsOwned) {
    // No system bus here: only the files count.
    const ScopedVariable bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    testsupport::TempDir dir;
    const std::string marker = dir.file("horavex.service");
    EXPECT_FALSE(platform::MachineServiceInstalled({marker}));
    EXPECT_FALSE(platform::SystemBusNameHasOwner("org.horavex.Horavex1"));
    std::ofstream(marker) << "[Unit]\n";
    EXPECT_TRUE(platform::MachineServiceInstalled({dir.file("none"), marker}));
}

} // namespace
