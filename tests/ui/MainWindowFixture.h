#pragma once

#include "FakeClock.h"
#include "FakeSystem.h"
#include "TempDir.h"
#include "core/DateTime.h"
#include "core/LocaleInfo.h"
#include "core/Log.h"
#include "platform/Registry.h"
#include "session/SharedState.h"
#include "store/SessionLogStore.h"
#include "ui/WindowCoordinator.h"
#include "ui/main/LogPanel.h"
#include "ui/main/THVMainForm.h"
#include "ui/main/TLogGrid.h"

#include <QAction>
#include <QLabel>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace horavex::ui {
class TSpeedButton;
}

namespace horavex::uitest {

// The program's windows as the program runs them, over a registry in a temp folder and a fake
// clock: the coordinator, its main window with the log filled, errors and priority changes
// recorded instead of shown. Window tests derive from it or hold one.
struct MainWindowFixture {
    // The running session started at `startup` (StartupDateText, StartupTimeText as the
    // status line shows them); the clock reads `now` with `uptimeMs` since boot.
    struct Start {
        core::TDateTime startup;
        std::string dateText;
        std::string timeText;
        core::TDateTime now;
        std::uint64_t uptimeMs;
    };

    testsupport::TempDir dir;
    platform::Registry registry{dir.file("registry.db")};
    store::SessionLogStore logStore{registry};
    session::SharedState state;
    testsupport::FakeClock clock;
    // The working folder is the temp folder; the process's own priority is never touched.
    testsupport::FakeSystem system{dir.path()};
    std::vector<std::string> errors;
    std::vector<bool> idleCalls;
    std::unique_ptr<ui::WindowCoordinator> windows;
    ui::THVMainForm* form = nullptr;

    // Sets the shared state up; the windows come with open(), so a test can change the state
    // before they exist.
    MainWindowFixture(const Start& start, core::SessionLog log);
    virtual ~MainWindowFixture();

    // Builds the windows (again): `reportError` empty records the errors in `errors`.
    void open(core::LocaleInfo locale = core::LocaleInfo::English(),
              ui::THVMainForm::ErrorReporter reportError = {});

    ui::TLogGrid* grid() const { return form->Grid_Log(); }
    QString cell(int col, int row) const { return grid()->cellText(col, row); }
    QAction* action(const char* name) const;
    QLabel* label(const char* name) const;
    ui::TSpeedButton* button(const char* name) const;
};

} // namespace horavex::uitest
