#pragma once

#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/GridText.h"
#include "core/LocaleInfo.h"
#include "core/StatusText.h"
#include "core/SystemServices.h"
#include "session/SharedState.h"

#include <QGroupBox>

class QTimer;

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace horavex::ui {

class LogGridDelegate;
class LogGridModel;
class TBevel;
class TForm_LogHint;
class TLogGrid;
class TSpeedButton;

// The sessions log inside the main window ("Panel_Logz"): the grid, its Clear and Dump buttons,
// sorting by the header, and the details popup of an entry. The grid's stored texts are data in
// its model (LogGridModel), so nothing reads a widget back as data; a sort or a refill changes
// that data and the view repaints what it shows.
class LogPanel : public QGroupBox {
    Q_OBJECT

public:
    using ErrorReporter = std::function<void(const std::string& text)>;

    // How long after the main window's activation a right press may still refill the details
    // popup before the activation closes it.
    static constexpr int ActivationGraceMs = 300;

    // `state`, `clock`, `locale` and `system` (which writes the dump) must outlive the panel.
    LogPanel(session::SharedState& state, const core::Clock& clock, const core::LocaleInfo& locale,
             const core::SystemServices& system, ErrorReporter reportError, QWidget* parent);
    ~LogPanel() override;

    TLogGrid* Grid_Log() const { return grid_; }

    // Rebuilds the grid from SessionLog: stored texts, row count, date column width, caption.
    void FillLogGrid();
    void Bt_ClearLogClick(); // keep only the running session
    // Someone else clears the log (the machine's service): Clear hands the command to `clear`
    // and changes nothing here; the log follows when it is read again.
    void setClearHandler(std::function<void()> clear) { clearHandler_ = std::move(clear); }
    void Bt_Log2FileClick(); // the dump of the log to a new text file
    // Scrolls to and selects the first entry whose Login equals `login`, when there is one.
    void selectSession(core::TDateTime login);
    // The wheel: ten rows down (delta < 0) or up, selecting the new top row.
    void WMMouseWheel(int delta);
    // The running session's duration cell: rewritten when a new minute began (or the cell is
    // empty). Returns whether it was.
    bool refreshDurationCell(std::uint64_t uptimeMs);
    // The status lines as the main window shows them: the details popup quotes them, and keeps
    // its duration line going while it shows the running session.
    void setStatusTexts(const std::string& lastStartup, const std::string& runningSince);
    // Applies HorLinez, VertLinez and FlatButtonz.
    void applyLookSettings();
    // The mouse left the buttons: their captions go back to black.
    void resetButtonColours();

    // ---- The grid's mouse, in the grid's client coordinates (header row included)

    // A left press on the header row (y < 16) sorts by that column; a right press on an entry
    // opens its details popup, or refills and moves the open one.
    void Grid_LogMouseDown(Qt::MouseButton button, int x, int y);
    // The Menu key or Shift+F10 in the grid: the details of the selected row, shown at its
    // date cell.
    void showDetailsOfSelectedRow();
    // The grid's hint: one for the header row, one for everything else.
    void Grid_LogMouseMove(int x, int y);

    // ---- The details popup

    TForm_LogHint* Form_LogHint() const { return formLogHint_; } // the popup, or none
    void CreateLogHintIfNeeded();
    // Closes the popup when there is one.
    void CloseLogHint();
    // The main window became active again: a popup that had been active closes, unless a right
    // press on an entry follows within ActivationGraceMs.
    void windowActivated();

    // The order the log was last sorted in (2: newest login first).
    std::uint8_t LogSortMode = 2;
    // Whether the details popup shows the running session: the refresh then keeps its duration
    // line going.
    bool PopupShowsCurrentSession = true;

signals:
    // The mouse moved over the panel or the grid (not over a button).
    void mouseMovedOver();
    // Escape in the details popup: the main window closes.
    void escapePressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    core::MinuteStep minuteStep_; // when the duration cell and the stamp are due
    void setStoredText(int col, int row, const std::string& text);
    void setRowTexts(int row, const core::LogGridRowTexts& texts);
    const std::string& storedText(int col, int row) const;
    void sortByHeader(int col);
    void showDetails(int row, int x, int y);
    QPoint gridClientPoint(QWidget* source, QPoint pos) const;
    void gridCellAt(int x, int y, int& col, int& row) const;
    bool isGridSurface(QObject* watched) const;

    std::function<void()> clearHandler_;
    session::SharedState& state_;
    const core::LocaleInfo& locale_;
    const core::SystemServices& system_;
    ErrorReporter reportError_;
    std::string lastStartupText_;
    std::string runningSinceText_;

    LogGridModel* model_ = nullptr;
    TLogGrid* grid_ = nullptr;
    LogGridDelegate* delegate_ = nullptr;
    TBevel* clearBevel_ = nullptr;
    TSpeedButton* clearButton_ = nullptr;
    TBevel* dumpBevel_ = nullptr;
    TSpeedButton* dumpButton_ = nullptr;
    TForm_LogHint* formLogHint_ = nullptr;
    QTimer* pendingHintClose_ = nullptr;
    bool gridHintsShown_ = true;
};

} // namespace horavex::ui
