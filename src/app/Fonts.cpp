#include "Fonts.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace horavex::app {

void LoadBundledFonts() {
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
