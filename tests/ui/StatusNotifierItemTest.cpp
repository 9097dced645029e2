/*
 * Tests the tray item that the program exports over D-Bus: the StatusNotifierItem's properties,
 * methods and signals, its dbusmenu export of a QMenu, the theme folder of frame pictures it
 * writes, and TTrayIcon driving it. host() gives one separate connection for all calls, and ask()
 * keeps this thread's event loop running while a call waits, because the item answers from that
 * same loop. SignalLog subscribes to an item's signals and drops whatever arrived before one round
 * trip. initTestCase must run first: it registers the D-Bus types, makes the temporary runtime
 * folder and starts the watcher process. The tests learn of registrations from that process's log,
 * as whole lines such as "host" or "item <service> /StatusNotifierItem".
 */
#include "tray/StatusNotifierItem.h"
#include "UiTestMain.h"
#include "tray/DBusMenuExporter.h"
#include "tray/TTrayIcon.h"
#include "tray/TrayHost.h"

#include <QActionGroup>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using horavex::ui::DBusMenuLayout;
using horavex::ui::SniPixmap;
using horavex::ui::SniPixmapList;
using horavex::ui::SniToolTip;
using horavex::ui::StatusNotifierItem;
using horavex::ui::TTrayIcon;

// The tests act as the tray's host on a session bus of their own (ctest runs them under
// dbus-run-session), with tests/e2e/fake_sni_watcher.py as the panel's watcher.

namespace {

// Interface names the item and its menu are exported under; getProperty passes one of them as the
// first argument of Properties.Get.
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");

// The host's own connection: calls go through the daemon like a panel's.
QDBusConnection host() {
    // Static local, so it is opened on first use and kept for the whole run; the matches SignalLog
    // adds and the calls ask makes both use this one connection.
    static const QDBusConnection connection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-host"));
    return connection;
}

// The item answers from this thread's event loop, so a call waits while events run.
QDBusMessage ask(const QString& service, const QString& path, const QString& interface,
                 const QString& method, const QVariantList& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    // An asynchronous call with a 10 s timeout, because a blocking call would stop this thread's
    // event loop and the item could never answer; qWaitFor runs events for up to 15 s, and its
    // result is not checked here because callers check the reply's type.
    QDBusPendingCall pending = host().asyncCall(call, 10000);
    (void)QTest::qWaitFor([&] { return pending.isFinished(); }, 15000);
    // Signals the item sent before its answer are delivered before the answer is used.
    QCoreApplication::sendPostedEvents();
    return pending.reply();
}

// Returns an invalid QVariant on an error reply or on an empty answer, so callers can test
// isValid, as everyPropertyAnswers does.
QVariant getProperty(const QString& service, const QString& path, const QString& interface,
                     const QString& name) {
    const QDBusMessage reply =
        ask(service, path, Properties, QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps its answer in a QDBusVariant; only that one level is unwrapped, so compound values
    // are still a QDBusArgument and go through demarshalled.
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

QVariant itemProperty(const StatusNotifierItem& item, const QString& name) {
    // The item's properties live at its fixed object path under the service name it got on the
    // bus.
    return getProperty(item.serviceName(), StatusNotifierItem::ObjectPath, ItemInterface, name);
}

template <typename T> T demarshalled(const QVariant& value) {
    // Decodes a value that is still marshalled into T; the struct types decode only after
    // initTestCase has registered them.
    return qdbus_cast<T>(value.value<QDBusArgument>());
}

QString signatureOf(const QVariant& value) {
    // Compound values report their own signature from the argument, e.g. "a(iiay)" for IconPixmap;
    // plain ones map from their metatype, so a QString gives "s".
    if (value.canConvert<QDBusArgument>())
        return value.value<QDBusArgument>().currentSignature();
    return QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType()));
}

// Signals the host got from the item, by name, in order.
class SignalLog : public QObject {
    Q_OBJECT
public:
    // Two lists kept side by side: the same index in each is the same signal, which is how
    // signalsOnlyForChanges finds NewStatus's arguments with indexOf.
    QStringList names;
    QList<QVariantList> arguments;

    void follow(const QString& service, const QString& path, const QString& interface,
                const QStringList& signalNames) {
        for (const QString& name : signalNames)
            QVERIFY(host().connect(service, path, interface, name, this, SLOT(seen(QDBusMessage))));
        // What the item sent before it answers a call now is not counted: it may or may not
        // have reached the host, depending on when the daemon took the match rules.
        ask(service, StatusNotifierItem::ObjectPath, Properties, QStringLiteral("Get"),
            {ItemInterface, QStringLiteral("Status")});
        // Cleared only after the round trip above, so anything that came in before it is dropped.
        names.clear();
        arguments.clear();
    }
    // Counts by member name, e.g. 4 for NewIcon in signalsOnlyForChanges.
    int count(const QString& name) const { return int(names.count(name)); }

public slots:
    void seen(const QDBusMessage& message) {
        // The member of a signal message is the signal's name.
        names.append(message.member());
        arguments.append(message.arguments());
    }
};

// An opaque single-size icon; two calls with the same colour give the same pixels in different
// QIcon objects, which the change tests rely on.
QIcon filled(QColor colour, int size = 16) {
    QPixmap pixmap(size, size);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// A frame in several sizes, each drawn for itself.
QIcon sizedFrame(int n) {
    // Three sizes, each painted on its own; n sets both the rectangle's width and its green
    // channel, so different n give different pixels and the same n always gives the same ones.
    QIcon icon;
    for (int size : {16, 22, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // E.g. n = 2 at size 16 paints a 10 x 8 rectangle in colour (200, 20, 40) on a transparent
        // ground.
        painter.fillRect(0, 0, size / 2 + n, size / 2, QColor(200, 10 * n, 40));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QFile::Permissions permissionsOf(const QString& path) {
    // Keeps only the nine owner, group and other bits, dropping Qt's flags for the current user,
    // so a comparison with owner-only bits is exact.
    return QFileInfo(path).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

const DBusMenuLayout* childLabelled(const DBusMenuLayout& node, const QString& label) {
    // Looks only at direct children and returns the first whose label matches; the pointer points
    // into node and is valid only while node lives.
    for (const DBusMenuLayout& child : node.children) {
        if (child.properties.value(QStringLiteral("label")).toString() == label)
            return &child;
    }
    // nullptr when no child has that label; callers dereference it only for labels they put in the
    // menu.
    return nullptr;
}

} // namespace

// The members outlive each test function: one watcher and one runtime folder serve the whole run.
class StatusNotifierItemTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QProcess> watcher_;
    // Set by initTestCase to a file inside dir_.
    QString watcherLog_;
    std::unique_ptr<QTemporaryDir> dir_;

    void startWatcher() {
        // The old log goes first, so a "host" line left by an earlier watcher cannot end the wait
        // below.
        QFile::remove(watcherLog_);
        watcher_ = std::make_unique<QProcess>();
        // The watcher's output shows up in the test's own output.
        watcher_->setProcessChannelMode(QProcess::ForwardedChannels);
        watcher_->start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(HORAVEX_FAKE_SNI_WATCHER), watcherLog_, QStringLiteral("0")});
        QVERIFY(watcher_->waitForStarted());
        // The log is split into whole lines, so contains() needs a line that is exactly "host";
        // this allows up to 20 s for it.
        QTRY_VERIFY_WITH_TIMEOUT(watcherLines().contains(QStringLiteral("host")), 20000);
    }
    void stopWatcher() {
        // Waits until the watcher's bus name is gone, so the next startWatcher cannot be answered
        // by the process that is just ending.
        watcher_->terminate();
        QVERIFY(watcher_->waitForFinished(10000));
        const QDBusConnectionInterface* bus = host().interface();
        QTRY_VERIFY(!bus->isServiceRegistered(horavex::ui::StatusNotifierWatcher).value());
    }
    QStringList watcherLines() const {
        QFile log(watcherLog_);
        // No log yet gives an empty list, so the waits keep polling instead of failing.
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Every test's items put their theme folders under this folder, so pictures written by one
    // test can still be there in the next.
    QString runtimeFolder() const { return dir_->path(); }

private slots:
    void initTestCase() {
        QVERIFY2(host().isConnected(), "needs a session bus (ctest runs it in dbus-run-session)");
        // A watcher already on the bus would take the items' registrations, and the log lines the
        // tests wait for would never appear.
        if (host().interface()->isServiceRegistered(horavex::ui::StatusNotifierWatcher))
            QSKIP("a real panel's watcher is on this bus; run in dbus-run-session");
        // Registered before any test decodes SniPixmapList, SniToolTip or DBusMenuLayout values.
        horavex::ui::registerStatusNotifierTypes();
        horavex::ui::registerDBusMenuTypes();
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        watcherLog_ = dir_->path() + QStringLiteral("/watcher.log");
        startWatcher();
    }
    // No checks here; dir_ goes, and the temporary folder with it, when the test object is
    // destroyed.
    void cleanupTestCase() {
        if (watcher_) {
            watcher_->terminate();
            watcher_->waitForFinished(10000);
        }
    }

    // Every property a host reads answers, with the protocol's type, alone and in GetAll;
    // the interface describes itself.
    void everyPropertyAnswers_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("signature");
        // Seventeen rows in all: the eleven string properties, three pixel lists, the tooltip
        // struct, the window id, a flag and the menu's object path.
        for (const char* name : {"Category", "Id", "Title", "Status", "IconName", "IconThemePath",
                                 "OverlayIconName", "AttentionIconName", "AttentionMovieName",
                                 "IconAccessibleDesc", "AttentionAccessibleDesc"})
            QTest::newRow(name) << QString::fromLatin1(name) << QStringLiteral("s");
        for (const char* name : {"IconPixmap", "OverlayIconPixmap", "AttentionIconPixmap"})
            QTest::newRow(name) << QString::fromLatin1(name) << QStringLiteral("a(iiay)");
        QTest::newRow("ToolTip") << QStringLiteral("ToolTip") << QStringLiteral("(sa(iiay)ss)");
        QTest::newRow("WindowId") << QStringLiteral("WindowId") << QStringLiteral("i");
        QTest::newRow("ItemIsMenu") << QStringLiteral("ItemIsMenu") << QStringLiteral("b");
        QTest::newRow("Menu") << QStringLiteral("Menu") << QStringLiteral("o");
    }
    void everyPropertyAnswers() {
        QFETCH(QString, name);
        QFETCH(QString, signature);
        StatusNotifierItem item(runtimeFolder());
        QMenu menu;
        // The menu is set before show, so the Menu property has a path to answer with.
        item.setMenu(&menu);
        QVERIFY(item.show());
        const QVariant value = itemProperty(item, name);
        QVERIFY2(value.isValid(), qPrintable(name));
        // The signature must match the protocol exactly, e.g. "(sa(iiay)ss)" for ToolTip.
        QCOMPARE(signatureOf(value), signature);

        const QDBusMessage all = ask(item.serviceName(), StatusNotifierItem::ObjectPath, Properties,
                                     QStringLiteral("GetAll"), {ItemInterface});
        QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
        // GetAll answers one a{sv} map that is still marshalled, so it is decoded before the key
        // is looked up.
        QVERIFY(demarshalled<QVariantMap>(all.arguments().constFirst()).contains(name));

        const QDBusMessage xml = ask(item.serviceName(), StatusNotifierItem::ObjectPath,
                                     QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                     QStringLiteral("Introspect"));
        const QString description = xml.arguments().value(0).toString();
        // The introspection XML must declare the property with the same type that Get returned.
        QVERIFY(description.contains(
            QStringLiteral("<property name=\"%1\" type=\"%2\"").arg(name, signature)));
    }

    // The calls hosts make are answered; a click, the menu asked for, the middle button and the
    // wheel reach the item's users; a token is accepted.
    void methodsAnswer() {
        StatusNotifierItem item(runtimeFolder());
        QVERIFY(item.show());
        QStringList got;
        // Each signal adds a tagged line, so the final comparison checks both which signals came
        // and their order.
        connect(&item, &StatusNotifierItem::activated, this,
                [&](int x, int y) { got << QStringLiteral("A %1 %2").arg(x).arg(y); });
        connect(&item, &StatusNotifierItem::secondaryActivated, this,
                [&](int x, int y) { got << QStringLiteral("S %1 %2").arg(x).arg(y); });
        connect(&item, &StatusNotifierItem::contextMenuRequested, this,
                [&](int x, int y) { got << QStringLiteral("M %1 %2").arg(x).arg(y); });
        connect(&item, &StatusNotifierItem::scrolled, this, [&](int delta, const QString& o) {
            got << QStringLiteral("W %1 %2").arg(delta).arg(o);
        });
        const auto call = [&](const char* method, const QVariantList& args) {
            const QDBusMessage reply = ask(item.serviceName(), StatusNotifierItem::ObjectPath,
                                           ItemInterface, QString::fromLatin1(method), args);
            // A QVERIFY in a lambda returns only from the lambda: the failure is recorded and the
            // remaining calls still run.
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, method);
        };
        call("Activate", {10, 20});
        call("SecondaryActivate", {11, 21});
        call("ContextMenu", {12, 22});
        call("Scroll", {120, QStringLiteral("vertical")});
        // The token call must be answered but adds nothing to got, which is why four entries are
        // expected.
        call("ProvideXdgActivationToken", {QStringLiteral("token")});
        QCOMPARE(got, (QStringList{"A 10 20", "S 11 21", "M 12 22", "W 120 vertical"}));
    }

    // One NewIcon per picture that differs from the one shown, none for one given again; one
    // NewToolTip for a tooltip given six times; the title and status likewise.
    void signalsOnlyForChanges() {
        StatusNotifierItem item(runtimeFolder());
        QVERIFY(item.show());
        SignalLog log;
        log.follow(item.serviceName(), StatusNotifierItem::ObjectPath, ItemInterface,
                   {"NewIcon", "NewToolTip", "NewTitle", "NewStatus"});
        const QIcon red = filled(Qt::red);
        const QIcon frame1 = sizedFrame(1);
        const QIcon frame2 = sizedFrame(2);
        // NewIcon count traced: this first red differs from the picture shown before (1); red
        // again and a new red object add none; frame1 (2); frame1 again none; frame2 (3); a second
        // sizedFrame(2) has the same pixels, none; red again differs from frame2 (4).
        item.setIcon(red);
        item.setIcon(red);
        item.setIcon(filled(Qt::red)); // another object, the same picture
        item.setFrame(frame1);
        item.setFrame(frame1);
        item.setFrame(frame2);
        item.setFrame(sizedFrame(2));
        item.setIcon(red);
        for (int i = 0; i < 6; ++i)
            item.setToolTip(QStringLiteral("Up 1 h"));
        // Precondition: if the title were already "Horavex", the setTitle below would send no
        // NewTitle and the count of one would fail.
        QVERIFY(item.title() != QStringLiteral("Horavex"));
        item.setTitle(QStringLiteral("Horavex"));
        item.setTitle(QStringLiteral("Horavex"));
        item.setStatus(QStringLiteral("Active")); // as it was
        item.setStatus(QStringLiteral("NeedsAttention"));
        // This property read is a round trip, so every signal sent before it has reached the log
        // before the counts are read.
        QCOMPARE(itemProperty(item, QStringLiteral("Status")).toString(),
                 QStringLiteral("NeedsAttention"));
        QCOMPARE(log.count(QStringLiteral("NewIcon")), 4);
        QCOMPARE(log.count(QStringLiteral("NewToolTip")), 1);
        QCOMPARE(log.count(QStringLiteral("NewTitle")), 1);
        QCOMPARE(log.count(QStringLiteral("NewStatus")), 1);
        QCOMPARE(log.arguments.at(log.names.indexOf(QStringLiteral("NewStatus"))).value(0),
                 QVariant(QStringLiteral("NeedsAttention")));
        const auto tip = demarshalled<SniToolTip>(itemProperty(item, QStringLiteral("ToolTip")));
        QCOMPARE(tip.title, QStringLiteral("Up 1 h"));
        QCOMPARE(itemProperty(item, QStringLiteral("IconAccessibleDesc")).toString(),
                 QStringLiteral("Up 1 h"));
        // An empty tooltip is expected to give the title set above as the accessible description.
        item.setToolTip(QString());
        QCOMPARE(itemProperty(item, QStringLiteral("IconAccessibleDesc")).toString(),
                 QStringLiteral("Horavex"));
    }

    // A frame goes by name from the theme (IconPixmap empty); a still picture as ARGB pixels in
    // network byte order, every size of it.
    void namedFramesAndStillPixels() {
        StatusNotifierItem item(runtimeFolder());
        QVERIFY(item.show());
        // A still picture of one size gives one entry: 16 x 16 pixels of 4 bytes each, 1024 bytes.
        item.setIcon(filled(QColor(10, 20, 30)));
        QCOMPARE(itemProperty(item, QStringLiteral("IconName")).toString(), QString());
        auto pixels = demarshalled<SniPixmapList>(itemProperty(item, QStringLiteral("IconPixmap")));
        QCOMPARE(pixels.size(), 1);
        QCOMPARE(pixels[0].width, 16);
        QCOMPARE(pixels[0].height, 16);
        QCOMPARE(pixels[0].bytes.size(), 16 * 16 * 4);
        // The first pixel's four bytes fix the byte order within each pixel.
        QCOMPARE(pixels[0].bytes.left(4), QByteArray("\xff\x0a\x14\x1e", 4));

        const QIcon frame = sizedFrame(3);
        // A frame is sent by name instead: IconName is set, IconPixmap is empty, and the host
        // loads the picture from the theme path.
        item.setFrame(frame);
        const QString name = itemProperty(item, QStringLiteral("IconName")).toString();
        QVERIFY(name.startsWith(QStringLiteral("horavex-tray-")));
        pixels = demarshalled<SniPixmapList>(itemProperty(item, QStringLiteral("IconPixmap")));
        QVERIFY(pixels.isEmpty());
        const QString root = itemProperty(item, QStringLiteral("IconThemePath")).toString();
        QCOMPARE(root, runtimeFolder() + QStringLiteral("/horavex/tray-icons"));
        for (int size : {16, 22, 32}) {
            // Each size is written to its own hicolor/NxN/apps folder and must equal the frame
            // drawn at that size at ratio 1, pixel for pixel.
            const QImage written(
                QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(root).arg(size).arg(name));
            QCOMPARE(written.convertToFormat(QImage::Format_ARGB32),
                     frame.pixmap(QSize(size, size), 1.0)
                         .toImage()
                         .convertToFormat(QImage::Format_ARGB32));
        }
        // The index.theme file must list a section for each of the three size folders.
        QFile index(root + QStringLiteral("/hicolor/index.theme"));
        QVERIFY(index.open(QIODevice::ReadOnly));
        const QByteArray theme = index.readAll();
        QVERIFY(theme.contains("[Icon Theme]"));
        for (const char* folder : {"[16x16/apps]", "[22x22/apps]", "[32x32/apps]"})
            QVERIFY2(theme.contains(folder), folder);
    }

    // Frame files are named by their pixels: the same picture (another object, another run)
    // has the same name, another picture another; the folders are the user's alone.
    void frameFilesNamedByContents() {
        QString first;
        QString other;
        {
            // This item is destroyed at the end of the block, so nextRun starts with no state from
            // it, as a new run of the program would.
            StatusNotifierItem item(runtimeFolder());
            item.setFrame(sizedFrame(4));
            first = item.iconName();
            item.setFrame(sizedFrame(5));
            other = item.iconName();
        }
        StatusNotifierItem nextRun(runtimeFolder());
        nextRun.setFrame(sizedFrame(4));
        QVERIFY(first.startsWith(QStringLiteral("horavex-tray-")));
        // The same pixels give the same name, so files already written can be found again instead
        // of written twice.
        QCOMPARE(nextRun.iconName(), first);
        QVERIFY(other != first);
        QVERIFY(!other.isEmpty());

        const QString root = nextRun.themeRoot();
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        // root + "/.." is the folder above the theme root; cleanPath resolves it, and all five
        // folders must have exactly the owner's read, write and execute bits.
        for (const QString& folder : {root + "/..", root, root + "/hicolor",
                                      root + "/hicolor/16x16", root + "/hicolor/16x16/apps"})
            QCOMPARE(permissionsOf(QDir::cleanPath(folder)), ownerOnly);
        // Only finished files: no temporary file left beside them.
        const QStringList files = QDir(root + "/hicolor/16x16/apps").entryList(QDir::Files);
        for (const QString& file : files)
            QVERIFY2(file.startsWith("horavex-tray-") && file.endsWith(".png"), qPrintable(file));
    }

    // A theme folder that cannot be made: frames go as pixels, and no theme path is offered.
    void framesAsPixelsWhenFolderUnwritable() {
        // A plain file made at the path the item is given as its runtime folder, so folders
        // beneath it cannot be created.
        const QString blocker = runtimeFolder() + QStringLiteral("/not-a-folder");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        StatusNotifierItem item(blocker); // a file where the folder would go
        QVERIFY(item.show());
        item.setFrame(sizedFrame(6));
        QCOMPARE(itemProperty(item, QStringLiteral("IconName")).toString(), QString());
        QCOMPARE(itemProperty(item, QStringLiteral("IconThemePath")).toString(), QString());
        const auto pixels =
            demarshalled<SniPixmapList>(itemProperty(item, QStringLiteral("IconPixmap")));
        // Three pixel entries, one for each size sizedFrame paints.
        QCOMPARE(pixels.size(), 3);
    }

    // The menu as the host reads it: labels with mnemonics, separators, check marks and radio
    // entries with their state, enabled, visible, submenus and pictures.
    void menuLayout() {
        QMenu menu;
        // In the menu's labels "&" marks a mnemonic and "&&" a literal ampersand; the export gives
        // "_" and "&", as prop(0) shows.
        menu.addAction(QStringLiteral("&Show && hide"));
        menu.addSeparator();
        // A literal underscore comes out doubled, "Safe__mode", so the host does not read it as a
        // mnemonic.
        QAction* safe = menu.addAction(QStringLiteral("Safe_mode"));
        safe->setCheckable(true);
        safe->setChecked(true);
        // The group belongs to the menu; it is exclusive, so checking Two leaves One unchecked
        // (states 0 and 1 below).
        auto* group = new QActionGroup(&menu);
        for (const char* text : {"One", "Two"}) {
            QAction* radio = menu.addAction(QString::fromLatin1(text));
            radio->setCheckable(true);
            group->addAction(radio);
        }
        group->actions().at(1)->setChecked(true);
        menu.addAction(QStringLiteral("Off"))->setEnabled(false);
        menu.addAction(QStringLiteral("Gone"))->setVisible(false);
        QMenu* more = menu.addMenu(QStringLiteral("More"));
        QAction* pictured = more->addAction(filled(Qt::blue), QStringLiteral("Deep"));
        pictured->setIconVisibleInMenu(true);

        StatusNotifierItem item(runtimeFolder());
        item.setMenu(&menu);
        QVERIFY(item.show());
        QCOMPARE(itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
                 StatusNotifierItem::MenuPath);
        // The menu object answers Version 3.
        QCOMPARE(getProperty(item.serviceName(), StatusNotifierItem::MenuPath, MenuInterface,
                             QStringLiteral("Version"))
                     .toUInt(),
                 3u);
        const QDBusMessage reply =
            ask(item.serviceName(), StatusNotifierItem::MenuPath, MenuInterface,
                QStringLiteral("GetLayout"), {0, -1, QStringList()});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // The reply holds the revision first and the layout second.
        const auto root = demarshalled<DBusMenuLayout>(reply.arguments().at(1));
        // Eight children: Show, separator, Safe_mode, One, Two, Off, Gone and More; the hidden
        // entry is still listed, with visible false.
        QCOMPARE(root.children.size(), 8);
        const auto prop = [&](int index, const char* name) {
            return root.children.at(index).properties.value(QString::fromLatin1(name));
        };
        QCOMPARE(prop(0, "label").toString(), QStringLiteral("_Show & hide"));
        QCOMPARE(prop(1, "type").toString(), QStringLiteral("separator"));
        QCOMPARE(prop(2, "label").toString(), QStringLiteral("Safe__mode"));
        QCOMPARE(prop(2, "toggle-type").toString(), QStringLiteral("checkmark"));
        QCOMPARE(prop(2, "toggle-state").toInt(), 1);
        QCOMPARE(prop(3, "toggle-type").toString(), QStringLiteral("radio"));
        QCOMPARE(prop(3, "toggle-state").toInt(), 0);
        QCOMPARE(prop(4, "toggle-state").toInt(), 1);
        // An entry that cannot be checked has no toggle-type property at all, rather than an empty
        // one.
        QVERIFY(!prop(0, "toggle-type").isValid());
        QCOMPARE(prop(5, "enabled").toBool(), false);
        QCOMPARE(prop(0, "enabled").toBool(), true);
        QCOMPARE(prop(6, "visible").toBool(), false);
        QCOMPARE(prop(7, "children-display").toString(), QStringLiteral("submenu"));
        const DBusMenuLayout& sub = root.children.at(7);
        QCOMPARE(sub.children.size(), 1);
        // The picture goes as PNG bytes in icon-data and must come back 16 x 16 in the fill
        // colour.
        const QByteArray png = sub.children.at(0).properties.value("icon-data").toByteArray();
        const QImage picture = QImage::fromData(png, "PNG");
        QCOMPARE(picture.size(), QSize(16, 16));
        QCOMPARE(picture.pixelColor(8, 8), QColor(Qt::blue));

        // Depth and property names limit the answer.
        const QDBusMessage shallow =
            ask(item.serviceName(), StatusNotifierItem::MenuPath, MenuInterface,
                QStringLiteral("GetLayout"), {0, 1, QStringList{QStringLiteral("label")}});
        const auto top = demarshalled<DBusMenuLayout>(shallow.arguments().at(1));
        QCOMPARE(top.children.size(), 8);
        QVERIFY(top.children.at(7).children.isEmpty());
        QCOMPARE(top.children.at(2).properties.keys(), QStringList{QStringLiteral("label")});
    }

    // A changed menu sends one LayoutUpdated with a newer revision; AboutToShow lets the program
    // prepare the menu and says whether it changed.
    void menuChangesAndAboutToShow() {
        QMenu menu;
        menu.addAction(QStringLiteral("First"));
        StatusNotifierItem item(runtimeFolder());
        item.setMenu(&menu);
        QVERIFY(item.show());
        SignalLog log;
        log.follow(item.serviceName(), StatusNotifierItem::MenuPath, MenuInterface,
                   {"LayoutUpdated"});
        const auto revisionNow = [&] {
            return ask(item.serviceName(), StatusNotifierItem::MenuPath, MenuInterface,
                       QStringLiteral("GetLayout"), {0, -1, QStringList()})
                .arguments()
                .value(0)
                .toUInt();
        };
        // The revision before the menu changes; the signal's revision must be larger.
        const uint before = revisionNow();
        // Both changes are made before the event loop runs; QTRY_COMPARE passes once the count
        // reads 1, so a second signal already delivered by then fails it.
        QAction* second = menu.addAction(QStringLiteral("Second"));
        second->setText(QStringLiteral("Second!"));
        QTRY_COMPARE(log.count(QStringLiteral("LayoutUpdated")), 1);
        QVERIFY(log.arguments.at(0).value(0).toUInt() > before);
        // GetLayout must now report the revision the signal carried.
        QCOMPARE(revisionNow(), log.arguments.at(0).value(0).toUInt());

        int prepared = 0;
        // Adds an entry only on the first aboutToShow, so the first AboutToShow reports a change
        // and the second reports none, while both still emit the signal.
        connect(&menu, &QMenu::aboutToShow, this, [&] {
            if (++prepared == 1)
                menu.addAction(QStringLiteral("Prepared"));
        });
        const auto aboutToShow = [&] {
            return ask(item.serviceName(), StatusNotifierItem::MenuPath, MenuInterface,
                       QStringLiteral("AboutToShow"), {0})
                .arguments()
                .value(0)
                .toBool();
        };
        QCOMPARE(aboutToShow(), true);
        QCOMPARE(prepared, 1);
        const auto root = demarshalled<DBusMenuLayout>(
            ask(item.serviceName(), StatusNotifierItem::MenuPath, MenuInterface,
                QStringLiteral("GetLayout"), {0, -1, QStringList()})
                .arguments()
                .at(1));
        // The entry added while preparing is in the layout read right after.
        QVERIFY(childLabelled(root, QStringLiteral("Prepared")) != nullptr);
        QCOMPARE(aboutToShow(), false); // nothing changed this time
        QCOMPARE(prepared, 2);
    }

    // A host's click triggers the action once, from the event loop; a disabled entry takes
    // none; an unknown id is an error.
    void menuClicks() {
        QMenu menu;
        QAction* go = menu.addAction(QStringLiteral("Go"));
        QAction* off = menu.addAction(QStringLiteral("Off"));
        off->setEnabled(false);
        int goes = 0;
        int offs = 0;
        connect(go, &QAction::triggered, this, [&] { ++goes; });
        connect(off, &QAction::triggered, this, [&] { ++offs; });
        StatusNotifierItem item(runtimeFolder());
        item.setMenu(&menu);
        QVERIFY(item.show());
        const auto root = demarshalled<DBusMenuLayout>(
            ask(item.serviceName(), StatusNotifierItem::MenuPath, MenuInterface,
                QStringLiteral("GetLayout"), {0, -1, QStringList()})
                .arguments()
                .at(1));
        const int goId = childLabelled(root, QStringLiteral("Go"))->id;
        const int offId = childLabelled(root, QStringLiteral("Off"))->id;
        const auto click = [&](int id) {
            return ask(item.serviceName(), StatusNotifierItem::MenuPath, MenuInterface,
                       QStringLiteral("Event"),
                       {id, QStringLiteral("clicked"),
                        QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
        };
        // The disabled entry is clicked first, so by the time "Go" has triggered, its click has
        // already gone through the loop.
        QCOMPARE(click(offId).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(click(goId).type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(goes, 1);
        // The disabled entry's click came first and went through the same loop: none.
        QCOMPARE(offs, 0);
        // An id that is not in the layout gives an error reply and triggers nothing.
        QCOMPARE(click(12345).type(), QDBusMessage::ErrorMessage);
        QCOMPARE(goes, 1);
    }

    // The program's tray icon on a watcher: our item with the animation by name, a tooltip
    // given every second sent once, Activate as the click pairing, ContextMenu as the popup
    // menu and the right-click event at that place.
    void trayIconUsesItem() {
        // The program's item puts its frames into the runtime folder; the test's own for now.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // Whether it was set is kept apart from its value, since unset and empty are restored
        // differently.
        const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtimeFolder().toLocal8Bit());
        // The guard restores the variable even when a failed check leaves the test early.
        const auto restore = qScopeGuard([&] {
            if (hadRuntime)
                qputenv("XDG_RUNTIME_DIR", runtime);
            else
                qunsetenv("XDG_RUNTIME_DIR");
        });
        const auto frameFiles = [this] {
            return QDir(runtimeFolder() + QStringLiteral("/horavex/tray-icons/hicolor/16x16/apps"))
                .entryList(QDir::Files)
                .size();
        };
        // Counted relative to before, because earlier tests write frame files into the same
        // folder.
        const qsizetype framesBefore = frameFiles();
        QMenu menu;
        menu.addAction(QStringLiteral("Exit"));
        TTrayIcon icon;
        icon.setIcon(filled(Qt::green));
        icon.setImageIcons({sizedFrame(7), sizedFrame(8), sizedFrame(9)});
        icon.setPopupMenu(&menu);
        icon.setActive(true);
        // With a StatusNotifierItem in use there is no QSystemTrayIcon.
        QVERIFY(icon.systemTrayIcon() == nullptr);
        StatusNotifierItem* item = icon.statusNotifierItem();
        QVERIFY(item != nullptr);
        QTRY_VERIFY(watcherLines().contains(
            QStringLiteral("item %1 /StatusNotifierItem").arg(item->serviceName())));
        // The frames' files are there before the first frame is shown.
        QCOMPARE(frameFiles(), framesBefore + 3);
        SignalLog log;
        log.follow(item->serviceName(), StatusNotifierItem::ObjectPath, ItemInterface,
                   {"NewIcon", "NewToolTip"});
        for (int second = 0; second < 6; ++second)
            icon.setToolTip(QStringLiteral("Up since 9:00"));
        // The frames are stepped here, not by the timer while the host's calls wait.
        icon.setAnimateInterval(24 * 3600 * 1000);
        icon.setAnimate(true);
        QStringList names;
        for (int step = 0; step < 3; ++step) {
            icon.advanceFrame();
            names << itemProperty(*item, QStringLiteral("IconName")).toString();
        }
        QCOMPARE(log.count(QStringLiteral("NewToolTip")), 1);
        // One NewIcon for each step, and three different names, since the three frames have
        // different pixels.
        QCOMPARE(log.count(QStringLiteral("NewIcon")), 3);
        QCOMPARE(names.size(), 3);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 3);
        QVERIFY(names.first().startsWith(QStringLiteral("horavex-tray-")));
        // Without animation the still green icon goes back as one pixel entry, with no name.
        icon.setAnimate(false);
        QCOMPARE(itemProperty(*item, QStringLiteral("IconName")).toString(), QString());
        QCOMPARE(
            demarshalled<SniPixmapList>(itemProperty(*item, QStringLiteral("IconPixmap"))).size(),
            1);

        QStringList got;
        icon.OnClick = [&](TTrayIcon*) { got << QStringLiteral("C"); };
        icon.OnDblClick = [&](TTrayIcon*) { got << QStringLiteral("D"); };
        icon.OnRightClick = [&](TTrayIcon*, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                int y) {
            got << QStringLiteral("R%1 %2 %3").arg(int(button)).arg(x).arg(y);
        };
        const auto call = [&](const char* method, QVariantList args) {
            QCOMPARE(ask(item->serviceName(), StatusNotifierItem::ObjectPath, ItemInterface,
                         QString::fromLatin1(method), args)
                         .type(),
                     QDBusMessage::ReplyMessage);
        };
        call("Activate", {5, 6});
        // The hosts send a double click as two Activates: the first gives a click, the second a
        // double click then a click, hence "C D C".
        call("Activate", {5, 6}); // a double click, as hosts send it
        QTRY_COMPARE(got.join(' '), QStringLiteral("C D C"));
        got.clear();
        call("ContextMenu", {40, 50});
        // The right click comes as button 2, which is Qt::RightButton, at the position ContextMenu
        // gave, and the popup menu is shown.
        QTRY_COMPARE(got, QStringList{QStringLiteral("R2 40 50")});
        QVERIFY(menu.isVisible());
        menu.hide();

        // Out of the tray: the item leaves the bus; back in, it registers again.
        const QString first = item->serviceName();
        icon.setActive(false);
        // Leaving the tray takes the item's name off the bus; coming back registers a new item
        // under a new service name.
        QTRY_VERIFY(!host().interface()->isServiceRegistered(first).value());
        icon.setActive(true);
        QTRY_VERIFY(watcherLines().contains(QStringLiteral("item %1 /StatusNotifierItem")
                                                .arg(icon.statusNotifierItem()->serviceName())));
        QVERIFY(icon.statusNotifierItem()->serviceName() != first);
    }

    // A panel that restarts gets the item again from its new watcher.
    void registersAgainWithNewWatcher() {
        StatusNotifierItem item(runtimeFolder());
        QVERIFY(item.show());
        // The line the watcher writes for an item that registered with it.
        const QString line = QStringLiteral("item %1 /StatusNotifierItem").arg(item.serviceName());
        QTRY_VERIFY(watcherLines().contains(line));
        stopWatcher();
        startWatcher();
        // After the restart the item must register with the new watcher within 10 s, without being
        // shown again.
        QTRY_VERIFY_WITH_TIMEOUT(watcherLines().contains(line), 10000);
    }
};

HORAVEX_UI_TEST(StatusNotifierItemTest)
#include "StatusNotifierItemTest.moc"
