#pragma once

#include "LocalSystem.h"
#include "core/Clock.h"
#include "core/LocaleInfo.h"
#include "platform/Autostart.h"
#include "platform/EndSignals.h"
#include "platform/MessageChannel.h"
#include "platform/Registry.h"
#include "session/MachineService.h"
#include "session/SharedState.h"
#include "store/SessionLogStore.h"

#include <QCoreApplication>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace horavex::ui {
class THVMainForm;
class WindowCoordinator;
} // namespace horavex::ui

namespace horavex::app {

// The running program: owns the store, the shared state and the windows; runs the start-up
// sequence before the event loop and the exit sequence after it, however the program ends.
class HoravexApp : public QObject {
    Q_OBJECT
public:
    // Throws RegistryError when the store cannot be opened at all. `clock` must outlive the
    // program; `configHome` empty means the user's XDG config folder. `system` (the user, the
    // program file, the working folder, the priority, the tray) must outlive the program; none
    // means the local system.
    // `machine`: the machine's service keeps the log (it must outlive the program); the store
    // at `registryPath` then holds only this user's own settings.
    HoravexApp(const std::string& registryPath, const core::Clock& clock,
               const std::string& configHome = {}, const core::SystemServices* system = nullptr,
               session::MachineService* machine = nullptr);
    ~HoravexApp() override;

    // The start-up sequence. End requests met on the way are posted to the event loop.
    void start();
    // The exit sequence: settings, log write-back, autorun entry.
    void finish();

    // Started by the recorder: it recorded the session (whose start it gives here, so both
    // processes agree to the millisecond), writes the stamps, and hears over `channel` what the
    // windows do. `channel` must outlive the program.
    void attachRecorder(platform::MessageChannel& channel, std::optional<core::TDateTime> startup);

    // What ends the event loop once an end was requested; tests replace it, since ending the
    // loop also ends every loop the process runs later.
    void setEndLoop(std::function<void()> endLoop) { endLoop_ = std::move(endLoop); }

    session::SharedState& state() { return state_; }
    ui::THVMainForm* mainForm();
    ui::WindowCoordinator* windows() { return windows_.get(); }
    // True once something asked the program to end (the loop ends when it next runs).
    bool endRequested() const { return endRequested_; }

protected:
    // Sees the application's quit request: the session manager's "die" arrives as one.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startUp();
    void requestEnd();
    void postEnd();
    void onEndSignal();
    // The desktop session ends: the logout is recorded by the exit sequence.
    void endSession();
    // Answers the message box start-up is waiting on, so an end request is not held up by it.
    void dismissStartupBoxes();
    // Whether start-up may still ask the user something: not once an end was requested.
    bool mayAsk() const { return !endRequested_; }
    // Run by exit() when something ends the process from inside the event loop (the display
    // connection or the session manager's connection broke): the session ends with it.
    static void finishAtExit();
    // Settings, log write-back and autorun entry, once; returns the failures.
    std::vector<std::string> runExitSequence();
    void reportError(const std::string& text);

    platform::Registry registry_;
    store::SessionLogStore logStore_{registry_};
    const core::Clock& clock_;
    LocalSystem localSystem_;
    const core::SystemServices& system_;
    platform::Autostart autostart_;
    platform::EndSignals endSignals_;
    core::LocaleInfo locale_;
    session::SharedState state_;
    std::unique_ptr<ui::WindowCoordinator> windows_;
    QSocketNotifier* signalNotifier_ = nullptr;
    bool finished_ = false;
    bool endRequested_ = false;
    bool starting_ = false;
    bool autoRunAtStart_ = true; // AutoRun once start-up has read it
    std::function<void()> endLoop_ = [] { QCoreApplication::exit(0); };
    platform::MessageChannel* recorder_ = nullptr;
    std::optional<core::TDateTime> givenStartupTime_;
    session::MachineService* machine_ = nullptr;
};

} // namespace horavex::app
