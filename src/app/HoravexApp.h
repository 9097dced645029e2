#pragma once

#include "core/LocaleInfo.h"
#include "platform/Autostart.h"
#include "platform/EndSignals.h"
#include "platform/Registry.h"
#include "platform/SystemClock.h"
#include "store/SessionLogStore.h"
#include "store/SharedState.h"

#include <QObject>
#include <memory>
#include <string>

class QSocketNotifier;

namespace horavex::ui {
class THVMainForm;
class TTrayIcon;
} // namespace horavex::ui

namespace horavex::app {

// The running program: owns the store, the shared state and the main window; runs the start-up
// sequence before the event loop and the exit sequence after it, however the program ends.
class HoravexApp : public QObject {
    Q_OBJECT
public:
    // Throws RegistryError when the store cannot be opened at all.
    explicit HoravexApp(const std::string& registryPath);
    ~HoravexApp() override;

    // The start-up sequence. End requests met on the way are posted to the event loop.
    void start();
    // The exit sequence: settings, log write-back, autorun entry.
    void finish();

    store::SharedState& state() { return state_; }

private:
    void requestEnd();
    void onEndSignal();
    void reportError(const std::string& text);

    platform::Registry registry_;
    store::SessionLogStore logStore_{registry_};
    platform::SystemClock clock_;
    platform::Autostart autostart_;
    platform::EndSignals endSignals_;
    core::LocaleInfo locale_;
    store::SharedState state_;
    std::unique_ptr<ui::THVMainForm> mainForm_;
    QSocketNotifier* signalNotifier_ = nullptr;
    bool finished_ = false;
};

} // namespace horavex::app
