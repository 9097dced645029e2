/*
 * Builds the program's main window for a test over a registry in a temporary folder and a fake
 * clock. The constructor fills the shared session state from a Start record and a session log.
 * open() then creates the window coordinator on that state, sends error reports and priority
 * changes into vectors, and fills the log grid. The lookup helpers search under the main form, so
 * they need open() to have run first.
 */
#include "MainWindowFixture.h"

#include "core/SessionRow.h"
#include "ui/widgets/TSpeedButton.h"

#include <utility>

namespace horavex::uitest {

MainWindowFixture::MainWindowFixture(const Start& start, core::SessionLog log)
    : clock(start.now, start.uptimeMs) {
    state.StartupTime = start.startup;
    state.StartupDateText = start.dateText;
    state.StartupTimeText = start.timeText;
    state.SessionLog = std::move(log);
    // The row is searched in the log already moved into the state, so this has to follow the move
    // above rather than read `log`.
    state.CurrentSessionRow = core::FindCurrentSessionRow(state.SessionLog, start.startup);
}

MainWindowFixture::~MainWindowFixture() = default;

void MainWindowFixture::open(core::LocaleInfo locale, ui::THVMainForm::ErrorReporter reportError) {
    // The old form pointer is cleared and the old coordinator destroyed before a new one is built,
    // so a second open() never leaves `form` pointing into a deleted window.
    form = nullptr;
    windows.reset();
    if (!reportError) {
        // With no reporter given, errors land in `errors` for the test to inspect instead of being
        // shown.
        reportError = [this](const std::string& text) { errors.push_back(text); };
    }
    windows = std::make_unique<ui::WindowCoordinator>(state, clock, logStore, std::move(locale),
                                                      system, std::move(reportError));
    form = &windows->mainForm();
    // Records each priority request (idle or not) so tests can check the order of changes without
    // touching the process.
    form->setPriorityHandler([this](bool idle) { idleCalls.push_back(idle); });
    form->setTrayAvailable(true);
    form->FillLogGrid();
}

QAction* MainWindowFixture::action(const char* name) const {
    return form->findChild<QAction*>(QLatin1String(name));
}

QLabel* MainWindowFixture::label(const char* name) const {
    return form->findChild<QLabel*>(QLatin1String(name));
}

ui::TSpeedButton* MainWindowFixture::button(const char* name) const {
    return form->findChild<ui::TSpeedButton*>(QLatin1String(name));
}

} // namespace horavex::uitest
