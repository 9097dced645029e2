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

// The families the bundled files brought.
QStringList& bundledFamilies() {
    static QStringList families;
    return families;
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
        const int id = QFontDatabase::addApplicationFont(folder + QString::fromLatin1(file));
        if (id >= 0) {
            bundledFamilies() += QFontDatabase::applicationFontFamilies(id);
        }
    }
}

bool TahomaInstalled() {
    // A bundled file usually answers: listing every installed font (Qt reads them all for it)
    // is left for when a window first needs fonts.
    if (bundledFamilies().contains(QLatin1String("Tahoma"))) {
        return true;
    }
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        if (family == QLatin1String("Tahoma")) {
            return true;
        }
    }
    return false;
}

} // namespace horavex::app
