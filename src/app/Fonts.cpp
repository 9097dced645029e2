#include "Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include <utility>

namespace horavex::app {

namespace {

const char* const BundledFolder = "/usr/share/wine/fonts/";

// The families the bundled files brought.
QStringList& bundledFamilies() {
    static QStringList families;
    return families;
}

// Whether `file` holds a font Qt can load: TrueType or OpenType by its first four bytes.
bool FontFile(const QString& file) {
    QFile font(file);
    if (!font.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray tag = font.read(4);
    return tag == QByteArray("\0\1\0\0", 4) || tag == "true" || tag == "OTTO";
}

} // namespace

void LoadBundledFonts() {
    static bool loaded = false;
    if (std::exchange(loaded, true)) {
        return;
    }
    const QString folder = QString::fromLatin1(BundledFolder);
    for (const char* file :
         {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf", "small_fonts.ttf"}) {
        const int id = QFontDatabase::addApplicationFont(folder + QString::fromLatin1(file));
        if (id >= 0) {
            bundledFamilies() += QFontDatabase::applicationFontFamilies(id);
        }
    }
}

bool TahomaInstalled() {
    // The bundled file usually answers, without loading any font: listing every installed font
    // (Qt reads them all for it) is left for when a window first needs fonts.
    if (bundledFamilies().contains(QLatin1String("Tahoma")) ||
        FontFile(QString::fromLatin1(BundledFolder) + QStringLiteral("tahoma.ttf"))) {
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
