#pragma once

#include <QMenu>

#include <string>

class QAction;

namespace horavex::ui {

// The tray icon's popup menu ("PopupMenu1"): show or hide the window, show or hide the log,
// options, statistics, safe mode, the Alarm submenu and exit. It only shows state and emits
// what was chosen; the main window answers.
class TrayMenu : public QMenu {
    Q_OBJECT

public:
    explicit TrayMenu(QWidget* parent);

    // The show entry reads "&Hide" while the window is shown, else "&Show"; the log entry
    // "Hide &Log" while the log is shown in a shown window, else "Show &Log".
    void setWindowEntry(bool windowShown);
    void setLogEntry(bool logShown);
    void setSafeModeChecked(bool checked);
    // The Alarm submenu: the captions, whether alarm 1 is offered, and the checked rule.
    void setAlarmEntries(const std::string& alarm1Caption, const std::string& alarm2Caption,
                         bool alarm1Offered);
    void setAlarmChecked(int alarm);
    // The menu is about to open: its pictures, the show entry's after whether the window is
    // shown.
    void showPictures(bool windowShown);

signals:
    void showChosen();       // "&Show" / "&Hide"
    void logChosen();        // "Show &Log" / "Hide &Log"
    void statisticsChosen(); // "S&tatistics"
    void safeModeChosen();   // "&Safe Mode"
    void alarmChosen(int alarm);
    void exitChosen(); // "&Exit"

private:
    QAction* showEntry_ = nullptr;
    QAction* logEntry_ = nullptr;
    QAction* optionsEntry_ = nullptr;
    QAction* statisticsEntry_ = nullptr;
    QAction* safeModeEntry_ = nullptr;
    QAction* alarmSubmenu_ = nullptr;
    QAction* noAlarmEntry_ = nullptr;
    QAction* alarm1Entry_ = nullptr;
    QAction* alarm2Entry_ = nullptr;
    QAction* exitEntry_ = nullptr;
};

} // namespace horavex::ui
