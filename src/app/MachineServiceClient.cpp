/*
 * Talks to the machine's log service over D-Bus. read() makes three blocking calls for the log,
 * the current session and the settings, and builds a snapshot only if all three answer with the
 * exact expected signature. Changes go through ask(), which sends them asynchronously and later
 * turns the reply into a MachineAnswer through AnswerOfReply. The service's Changed signal and
 * changes of its bus name's owner reach the onChanged and onPresence callbacks when those are set.
 */
#include "MachineServiceClient.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariantMap>

#include <utility>

namespace horavex::app {

namespace {

// Long enough for a person to type a password in the polkit agent's prompt.
constexpr int ChangeTimeoutMs = 10 * 60 * 1000;
// Each read call waits at most this long. Three slow but successful answers can therefore hold the
// caller for up to about 15 seconds.
constexpr int ReadTimeoutMs = 5000;

// Builds an unsent call to the fixed name, path and interface; the caller appends any arguments.
QDBusMessage callOf(const char* method) {
    return QDBusMessage::createMethodCall(QLatin1String(MachineServiceClient::BusName),
                                          QLatin1String(MachineServiceClient::ObjectPath),
                                          QLatin1String(MachineServiceClient::Interface),
                                          QLatin1String(method));
}

// A QVariant read from a reply's a{sv}: a nested variant comes as a QDBusVariant.
QVariant plain(const QVariant& value) {
    // Both tests are needed: only a value that really holds a QDBusVariant is unwrapped. Anything
    // else is returned unchanged, including the invalid value given for a missing key.
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        return value.value<QDBusVariant>().variant();
    }
    return value;
}

} // namespace

session::MachineAnswer AnswerOfReply(const QDBusMessage& reply) {
    using Kind = session::MachineAnswer::Kind;
    // Any message type other than an error counts as Done, with no text.
    if (reply.type() != QDBusMessage::ErrorMessage) {
        return {Kind::Done, {}};
    }
    const QString name = reply.errorName();
    if (name == QLatin1String("org.horavex.Horavex1.Error.NotAuthorized") ||
        name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")) {
        return {Kind::Refused, reply.errorMessage().toStdString()};
    }
    // The service is absent or stopped answering, so a fixed text replaces the bus's message.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
        return {Kind::Failed, "the machine's log service is not running"};
    }
    // For example, an unrecognised error with an empty message yields Failed, with the error's
    // name as its text.
    const QString message = reply.errorMessage().isEmpty() ? name : reply.errorMessage();
    return {Kind::Failed, message.toStdString()};
}

MachineServiceClient::MachineServiceClient(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    // Its one string argument reaches onChanged through changedOnBus.
    bus_.connect(QLatin1String(BusName), QLatin1String(ObjectPath), QLatin1String(Interface),
                 QStringLiteral("Changed"), this, SLOT(changedOnBus(QString)));
    watcher_ = new QDBusServiceWatcher(QLatin1String(BusName), bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // An empty new owner means the name was released, so false is reported. Any
                // non-empty owner reports true, including a restarted service.
                if (onPresence) {
                    onPresence(!newOwner.isEmpty());
                }
            });
}

MachineServiceClient::~MachineServiceClient() = default;

void MachineServiceClient::changedOnBus(const QString& what) {
    if (onChanged) {
        onChanged(what.toStdString());
    }
}

bool MachineServiceClient::present() const {
    // Without a connection or a bus interface, the service is reported absent without asking.
    if (!bus_.isConnected() || bus_.interface() == nullptr) {
        return false;
    }
    const QDBusReply<bool> owned = bus_.interface()->isServiceRegistered(QLatin1String(BusName));
    // A query that fails counts as absent.
    return owned.isValid() && owned.value();
}

std::optional<session::MachineSnapshot> MachineServiceClient::read() {
    if (!bus_.isConnected()) {
        return std::nullopt;
    }
    session::MachineSnapshot snapshot;

    // An error, a timeout or any other shape of reply gives no snapshot at all.
    const QDBusMessage log = bus_.call(callOf("GetLog"), QDBus::Block, ReadTimeoutMs);
    if (log.type() != QDBusMessage::ReplyMessage ||
        log.signature() != QLatin1String("a(iddbsa{sv})")) {
        return std::nullopt;
    }
    {
        const QDBusArgument sessions = log.arguments().at(0).value<QDBusArgument>();
        sessions.beginArray();
        while (!sessions.atEnd()) {
            int slot = 0;
            double login = 0;
            double end = 0;
            bool crash = false;
            QString user;
            QVariantMap more;
            sessions.beginStructure();
            // The trailing map is read only to keep the stream in step; its contents are dropped.
            sessions >> slot >> login >> end >> crash >> user >> more;
            sessions.endStructure();
            snapshot.entries.push_back({slot, core::Log{login, end, crash, user.toStdString()}});
        }
        sessions.endArray();
    }

    const QDBusMessage current =
        bus_.call(callOf("GetCurrentSession"), QDBus::Block, ReadTimeoutMs);
    if (current.type() != QDBusMessage::ReplyMessage ||
        current.signature() != QLatin1String("isdxs")) {
        return std::nullopt;
    }
    // Fields are taken by position; the fourth value, an int64, is not read.
    const QList<QVariant> values = current.arguments();
    snapshot.currentSlot = values.at(0).toInt();
    snapshot.bootId = values.at(1).toString().toStdString();
    snapshot.currentLogin = values.at(2).toDouble();
    snapshot.currentUser = values.at(4).toString().toStdString();

    const QDBusMessage settings = bus_.call(callOf("GetSettings"), QDBus::Block, ReadTimeoutMs);
    if (settings.type() != QDBusMessage::ReplyMessage ||
        settings.signature() != QLatin1String("a{sv}")) {
        return std::nullopt;
    }
    QVariantMap map;
    settings.arguments().at(0).value<QDBusArgument>() >> map;
    // A key missing from the map leaves the snapshot's own default in place.
    if (const QVariant size = plain(map.value(QStringLiteral("MaxLogSize"))); size.isValid()) {
        snapshot.MaxLogSize = static_cast<std::uint16_t>(size.toUInt());
    }
    if (const QVariant safe = plain(map.value(QStringLiteral("SafeMode"))); safe.isValid()) {
        snapshot.SafeMode = safe.toBool();
    }
    return snapshot;
}

void MachineServiceClient::ask(const QDBusMessage& call,
                               std::function<void(session::MachineAnswer)> answered) {
    QDBusMessage message = call;
    // polkit may ask the person for a password: the call says they are there to answer.
    message.setInteractiveAuthorizationAllowed(true);
    // The long timeout lets a password prompt finish. The reply comes later through the event
    // loop, so this call returns at once.
    const QDBusPendingCall pending = bus_.asyncCall(message, ChangeTimeoutMs);
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    // The watcher is a child of this client, and the connection's context is this client. If the
    // client is destroyed first, the callback never runs; otherwise the watcher deletes itself
    // once the reply is read.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [answered = std::move(answered)](QDBusPendingCallWatcher* done) {
                const QDBusMessage reply = done->reply();
                done->deleteLater();
                if (answered) {
                    answered(AnswerOfReply(reply));
                }
            });
}

void MachineServiceClient::clearLog(std::function<void(session::MachineAnswer)> answered) {
    ask(callOf("ClearLog"), std::move(answered));
}

void MachineServiceClient::setSettings(std::optional<std::uint16_t> maxLogSize,
                                       std::optional<bool> safeMode,
                                       std::function<void(session::MachineAnswer)> answered) {
    QVariantMap settings;
    // Only the values given are put in the map; an absent one is not sent at all.
    if (maxLogSize) {
        settings.insert(QStringLiteral("MaxLogSize"),
                        QVariant::fromValue(static_cast<ushort>(*maxLogSize)));
    }
    if (safeMode) {
        settings.insert(QStringLiteral("SafeMode"), QVariant(*safeMode));
    }
    QDBusMessage call = callOf("SetSettings");
    call << settings;
    ask(call, std::move(answered));
}

} // namespace horavex::app
