#include "Fonts.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <system_error>
#include <thread>

namespace horavex::app {

namespace {

// The loading thread; joined by the first LoadBundledFonts or at the latest when the program
// ends, so it never outlives main().
struct FontConfigLoading {
    std::thread thread;
    ~FontConfigLoading() { wait(); }
    void wait() {
        if (thread.joinable())
            thread.join();
    }
};

FontConfigLoading& fontConfigLoading() {
    static FontConfigLoading loading;
    return loading;
}

} // namespace

void StartFontConfigLoading() {
    FontConfigLoading& loading = fontConfigLoading();
    if (loading.thread.joinable())
        return;
    // fontconfig is thread-safe; its default configuration, once loaded, is what Qt's font
    // database uses. Should something use fonts meanwhile (a message box before start-up, a
    // desktop theme), fontconfig's own locking keeps it sound: at worst the work is done twice.
    try {
        loading.thread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: Qt loads the configuration itself when it first needs it.
    }
}

void LoadBundledFonts() {
    fontConfigLoading().wait();
    const QString folder = QStringLiteral("/usr/share/wine/fonts/");
    for (const char* file :
         {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf", "small_fonts.ttf"}) {
        QFontDatabase::addApplicationFont(folder + QString::fromLatin1(file));
    }
}

bool TahomaInstalled() {
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        if (family == QLatin1String("Tahoma")) {
            return true;
        }
    }
    return false;
}

} // namespace horavex::app
