// Whether the desktop has a tray host: the StatusNotifierWatcher on the session bus.

#include "TrayHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace horavex::ui {

namespace {

bool onPlatform(const char* name) {
    return QGuiApplication::platformName().startsWith(QLatin1String(name));
}

// What the watcher (by its unique bus name) said about its host, and whether a fresh answer is
// on its way.
struct HostAnswer {
    QString watcher;
    bool registered = false;
    bool asking = false;
};

HostAnswer& hostAnswer() {
    static HostAnswer answer;
    return answer;
}

QDBusMessage hostQuestion() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        StatusNotifierWatcher, StatusNotifierWatcherPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << StatusNotifierWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

bool hostRegisteredIn(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

} // namespace

// A panel's watcher with a host that shows the items. Qt asks the same (the watcher's property
// IsStatusNotifierHostRegistered) when it makes its first tray icon: a panel owns the watcher's
// name a moment before its host registers, and an icon made in between would never show.
// A panel busy at login may take seconds to answer. The first question to a watcher decides
// where the program starts (tray or window), so it waits as long as D-Bus lets a call wait;
// later looks take the answer known and ask again in the background for the next one, so a slow
// panel neither holds up the windows nor passes for a panel gone (which would pull the main
// window out of the tray).
bool StatusNotifierHostPresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return false;
    }
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(StatusNotifierWatcher);
    if (!owner.isValid() || owner.value().isEmpty()) {
        return false;
    }
    HostAnswer& known = hostAnswer();
    if (known.watcher != owner.value()) {
        known = {owner.value(), hostRegisteredIn(bus.call(hostQuestion(), QDBus::Block)), false};
        return known.registered;
    }
    if (!known.asking && qApp != nullptr) {
        known.asking = true;
        auto* call = new QDBusPendingCallWatcher(bus.asyncCall(hostQuestion()), qApp);
        QObject::connect(call, &QDBusPendingCallWatcher::finished, qApp,
                         [watcher = owner.value()](QDBusPendingCallWatcher* done) {
                             HostAnswer& answer = hostAnswer();
                             answer.asking = false;
                             if (answer.watcher == watcher && !done->isError()) {
                                 answer.registered = hostRegisteredIn(done->reply());
                             }
                             done->deleteLater();
                         });
    }
    return known.registered;
}

bool TrayHostMayComeLater() {
    return onPlatform("xcb") || onPlatform("wayland");
}

bool TrayHostPresent() {
    if (!TrayHostMayComeLater())
        return QSystemTrayIcon::isSystemTrayAvailable();
    return StatusNotifierHostPresent() || (onPlatform("xcb") && XEmbedTrayPresent());
}

bool NoteStatusNotifierHostRegistered(const QString& sender) {
    // The watcher says so itself: no need to ask it again.
    const QDBusReply<QString> owner =
        QDBusConnection::sessionBus().interface()->serviceOwner(StatusNotifierWatcher);
    if (!owner.isValid() || owner.value() != sender) {
        return false;
    }
    if (owner.value() == hostAnswer().watcher) {
        hostAnswer().registered = true;
    }
    return true;
}

} // namespace horavex::ui
