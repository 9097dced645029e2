#include "DesktopIdentity.h"
#include "ExpectedEnd.h"
#include "HoravexApp.h"
#include "MachineServiceClient.h"
#include "core/RecorderProtocol.h"
#include "platform/EndSignals.h"
#include "platform/InstanceLock.h"
#include "platform/MessageChannel.h"
#include "platform/SystemClock.h"
#include "platform/SystemInfo.h"
#include "ui/Pictures.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace {

// While the application object connects to the display: Qt's platform messages are held back,
// and a failure to connect ends the process with one line (exit 1) instead of Qt's abort.
QtMessageHandler previousHandler = nullptr;
QStringList platformMessages;

void whileConnecting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // The platform's own reason (such as "could not connect to display :5") says more than
        // the generic fatal text; the process has touched nothing yet, so it just ends.
        const QString reason = platformMessages.isEmpty() ? text : platformMessages.constFirst();
        std::fprintf(stderr, "horavex: cannot open a window: %s\n",
                     reason.toLocal8Bit().constData());
        std::_Exit(1);
    }
    if (context.category != nullptr && qstrncmp(context.category, "qt.qpa", 6) == 0) {
        platformMessages << text;
        return;
    }
    previousHandler(type, context, text);
}

} // namespace

int main(int argc, char** argv) {
    using namespace horavex;
    // First of all: a logout in the first moments waits in the pipe for the event loop, which
    // then records the session with its end, instead of killing the program unrecorded.
    platform::EndSignals::Route();

    // Started by the recorder (`horavex`), which holds the instance lock, has recorded the
    // session and hears from here what the windows do. Started alone, this process takes the
    // lock and keeps the record itself.
    namespace protocol = core::protocol;
    std::unique_ptr<platform::MessageChannel> recorder;
    if (const int fd = platform::MessageChannel::FromEnvironment(protocol::ChannelVariable);
        fd >= 0) {
        recorder = std::make_unique<platform::MessageChannel>(fd);
    }
    std::optional<core::TDateTime> startupTime;
    if (const char* given = std::getenv(protocol::StartupTimeVariable);
        given != nullptr && recorder) {
        startupTime = protocol::ParseStartupTime(given);
    }

    platform::PreferX11WhenAvailable();
    previousHandler = qInstallMessageHandler(whileConnecting);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    for (const QString& message : std::as_const(platformMessages)) {
        qWarning("%s", qPrintable(message));
    }
    if (recorder) {
        recorder->send(protocol::FormatWindowMessage(protocol::WindowMessage::Up()));
        app::DropExpectedEndMessages();
    }
    app::ApplyDesktopIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ui::Pictures::programIcon());

    // One instance per store: the lock lies beside it (the recorder's, when it started us).
    std::string storePath;
    std::unique_ptr<platform::InstanceLock> instance;
    try {
        storePath = platform::Registry::defaultPath();
        if (!recorder) {
            instance = std::make_unique<platform::InstanceLock>(storePath);
            if (instance->state() == platform::InstanceLock::State::Failed) {
                throw std::runtime_error(instance->error());
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "horavex: " << error.what() << '\n';
        platform::EndSignals::RestoreDefault();
        QMessageBox::critical(nullptr, QStringLiteral("Horavex"), QString::fromUtf8(error.what()));
        return 1;
    }
    if (instance && !instance->acquired()) {
        // Nothing here reads the signal pipe: a logout ends this box's process as usual.
        platform::EndSignals::RestoreDefault();
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Horavex"),
                        QStringLiteral("Horavex is already running !"), QMessageBox::Ok);
        box.exec();
        return 0;
    }

    // Started on the machine's log: the store above holds this user's own settings only.
    std::unique_ptr<app::MachineServiceClient> machine;
    if (const char* mode = std::getenv(protocol::MachineLogVariable);
        mode != nullptr && std::string_view(mode) == "1") {
        machine = std::make_unique<app::MachineServiceClient>();
    }

    platform::SystemClock clock;
    std::unique_ptr<app::HoravexApp> program;
    try {
        program = std::make_unique<app::HoravexApp>(storePath, clock, std::string(), nullptr,
                                                    machine.get());
    } catch (const std::exception& error) {
        std::cerr << "horavex: " << error.what() << '\n';
        platform::EndSignals::RestoreDefault();
        QMessageBox::critical(nullptr, QStringLiteral("Horavex"), QString::fromUtf8(error.what()));
        return 1;
    }
    if (recorder) {
        program->attachRecorder(*recorder, startupTime);
    }
    program->start();
    const int code = QApplication::exec();
    program->finish();
    return code;
}
