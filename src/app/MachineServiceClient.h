#pragma once

#include "session/MachineService.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusMessage;
class QDBusServiceWatcher;

namespace horavex::app {

// The machine's service (org.horavex.Horavex1 on the system bus) as the windows use it: reads
// wait for the answer (the service answers reads at once); changes are sent with the flag that
// lets polkit ask the person for a password, and answered later without blocking the windows.
// The change signal and the bus name's owner are followed.
class MachineServiceClient : public QObject, public session::MachineService {
    Q_OBJECT
public:
    // `bus`: the system bus ($DBUS_SYSTEM_BUS_ADDRESS is honoured by Qt).
    explicit MachineServiceClient(QDBusConnection bus = QDBusConnection::systemBus(),
                                  QObject* parent = nullptr);
    ~MachineServiceClient() override;

    std::optional<session::MachineSnapshot> read() override;
    bool present() const override;
    void clearLog(std::function<void(session::MachineAnswer)> answered) override;
    void setSettings(std::optional<std::uint16_t> maxLogSize, std::optional<bool> safeMode,
                     std::function<void(session::MachineAnswer)> answered) override;

    static constexpr const char* BusName = "org.horavex.Horavex1";
    static constexpr const char* ObjectPath = "/org/horavex/Horavex1";
    static constexpr const char* Interface = "org.horavex.Horavex1";

private slots:
    void changedOnBus(const QString& what);

private:
    void ask(const QDBusMessage& call, std::function<void(session::MachineAnswer)> answered);

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
};

// The answer of a change from the service's reply: its error names the refusal.
session::MachineAnswer AnswerOfReply(const QDBusMessage& reply);

} // namespace horavex::app
