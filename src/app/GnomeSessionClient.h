#pragma once

#include <QObject>
#include <QString>

namespace horavex::app {

// The program as a client of GNOME's session manager (org.gnome.SessionManager on the session
// bus), which asks its registered clients before a logout: QueryEndSession (may the session
// end?), then EndSession (it ends now) or CancelEndSession (it does not), and Stop (quit).
// Every question is answered at once with EndSessionResponse(true): the program never holds up
// the end of the session. Without that service on the bus nothing happens.
class GnomeSessionClient : public QObject {
    Q_OBJECT
public:
    // Registers under `appId` (the desktop entry's name without ".desktop") when the session
    // manager is there, with the start-up id it gave the autostarted program
    // (DESKTOP_AUTOSTART_ID, then removed from the environment so no child takes it).
    explicit GnomeSessionClient(const QString& appId, QObject* parent = nullptr);
    ~GnomeSessionClient() override;

    // The client's object path from RegisterClient; empty when not registered.
    QString clientPath() const { return clientPath_; }

signals:
    // EndSession or Stop: the session ends; the program records it and ends.
    void sessionEnds();
    // CancelEndSession: the logout that was asked about does not happen.
    void endCancelled();

private slots:
    void onQueryEndSession(uint flags);
    void onEndSession(uint flags);
    void onCancelEndSession();
    void onStop();

private:
    void respond();

    QString clientPath_;
};

} // namespace horavex::app
