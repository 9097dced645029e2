/*
 * Registers the program with GNOME's session manager on the session bus, which happens only in the
 * constructor and only when that service is there. The constructor makes a blocking RegisterClient
 * call, keeps the returned client path and connects the manager's four client signals to the
 * private slots. The slots answer through EndSessionResponse without waiting and emit sessionEnds
 * or endCancelled. The destructor unregisters the client, and an empty clientPath_ marks an object
 * that never registered and does nothing.
 */
#include "GnomeSessionClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QtGlobal>

namespace horavex::app {

namespace {

// The service name is also used as the manager's interface name in the RegisterClient and
// UnregisterClient calls.
const QString Service = QStringLiteral("org.gnome.SessionManager");
const QString ManagerPath = QStringLiteral("/org/gnome/SessionManager");
const QString ClientInterface = QStringLiteral("org.gnome.SessionManager.ClientPrivate");
// The manager answers at once; a hung one must not hold up the program's start.
constexpr int CallTimeoutMs = 3000;

} // namespace

GnomeSessionClient::GnomeSessionClient(const QString& appId, QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no bus, no bus interface or no registered session manager, clientPath_ stays empty and
    // nothing is connected.
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(Service).value()) {
        return;
    }
    // The id is read before it is removed; when the variable is unset it is empty and is sent as
    // it is.
    const QString startupId = qEnvironmentVariable("DESKTOP_AUTOSTART_ID");
    qunsetenv("DESKTOP_AUTOSTART_ID");
    QDBusMessage call = QDBusMessage::createMethodCall(Service, ManagerPath, Service,
                                                       QStringLiteral("RegisterClient"));
    call << appId << startupId;
    // This waits at most CallTimeoutMs (3 s) for the answer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, CallTimeoutMs);
    // An error reply, or a reply with no arguments, leaves the client unregistered with only a
    // warning.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qWarning("horavex: GNOME's session manager refused the registration: %s",
                 qPrintable(reply.errorMessage()));
        return;
    }
    clientPath_ = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    // The old-style SLOT strings must match the slot signatures exactly; a mismatch fails only at
    // run time, and that signal is then never delivered.
    const auto listen = [&](const char* signal, const char* slot) {
        bus.connect(Service, clientPath_, ClientInterface, QLatin1String(signal), this, slot);
    };
    listen("QueryEndSession", SLOT(onQueryEndSession(uint)));
    listen("EndSession", SLOT(onEndSession(uint)));
    listen("CancelEndSession", SLOT(onCancelEndSession()));
    listen("Stop", SLOT(onStop()));
}

GnomeSessionClient::~GnomeSessionClient() {
    if (clientPath_.isEmpty()) {
        return;
    }
    // The manager also drops a client whose connection closes; telling it is cleaner.
    QDBusMessage call = QDBusMessage::createMethodCall(Service, ManagerPath, Service,
                                                       QStringLiteral("UnregisterClient"));
    // Wrapping the path in QDBusObjectPath sends it as an object path rather than a string.
    call << QVariant::fromValue(QDBusObjectPath(clientPath_));
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

// Always agrees (true) with an empty reason. The call goes to the client's own path, not to the
// manager's, and it does not wait for a reply.
void GnomeSessionClient::respond() {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, clientPath_, ClientInterface,
                                                       QStringLiteral("EndSessionResponse"));
    call << true << QString();
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

void GnomeSessionClient::onQueryEndSession(uint /*flags*/) {
    // The question before the notice: the program always agrees and goes on running.
    respond();
}

// The answer goes out before sessionEnds, so the manager is answered before the program starts to
// end.
void GnomeSessionClient::onEndSession(uint /*flags*/) {
    respond();
    emit sessionEnds();
}

void GnomeSessionClient::onCancelEndSession() {
    emit endCancelled();
}

// Stop gets no EndSessionResponse; it only ends the program.
void GnomeSessionClient::onStop() {
    emit sessionEnds();
}

} // namespace horavex::app
