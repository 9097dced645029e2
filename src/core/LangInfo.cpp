/*
 * Turns a locale's strftime date and time formats into the formatter's settings. Parse splits a
 * format into literal and conversion pieces, expanding %D, %F, %T, %R and %r into their parts.
 * SeparatorOf reads a separator from the gaps between fields, and ConvertStrftimeDateFormat
 * rewrites the pieces as pattern letters and quoted literals. LangInfo::ToLocaleInfo copies the
 * names unchanged, runs these steps over both formats, and picks a long date format from the order
 * of the date fields.
 */
#include "LangInfo.h"

#include <cstddef>
#include <vector>

namespace horavex::core {

namespace {

// One piece of a strftime format: a conversion (its letter, and whether the "-" flag asked for
// no padding) or literal text (conversion 0).
struct Piece {
    char conversion = 0;
    bool noPadding = false;
    std::string text;
};

void Parse(const std::string& format, std::vector<Piece>& pieces, int depth = 0) {
    // Appends to the last piece when it is literal, so plain characters, %%, %n, %t and literals
    // coming from an expansion merge into one piece; a field is therefore never followed by two
    // literal pieces in a row, which SeparatorOf relies on.
    auto literal = [&pieces](const std::string& text) {
        if (pieces.empty() || pieces.back().conversion != 0) {
            pieces.push_back({});
        }
        pieces.back().text += text;
    };
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            literal(std::string(1, format[i++]));
            continue;
        }
        ++i;
        bool noPadding = false;
        // Flags, field width and the E / O modifiers of glibc.
        while (i < format.size() && std::string("_-0^#").find(format[i]) != std::string::npos) {
            // Both "-" and "_" ask for no padding; other flags and any width are skipped without
            // effect, so "%010Y" reads as a plain %Y.
            noPadding = noPadding || format[i] == '-' || format[i] == '_';
            ++i;
        }
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            ++i;
        }
        if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) {
            ++i;
        }
        if (i >= format.size()) {
            break;
        }
        const char conversion = format[i++];
        const char* expansion = nullptr;
        switch (conversion) {
        case '%':
            literal("%");
            continue;
        case 'n':
            literal("\n");
            continue;
        case 't':
            literal("\t");
            continue;
        case 'D':
            expansion = "%m/%d/%y";
            break;
        case 'F':
            expansion = "%Y-%m-%d";
            break;
        case 'T':
            expansion = "%H:%M:%S";
            break;
        case 'R':
            expansion = "%H:%M";
            break;
        case 'r':
            expansion = "%I:%M:%S %p";
            break;
        default:
            break;
        }
        if (expansion != nullptr) {
            // The listed expansions contain no composite conversion, so recursion stops at depth 1
            // and the cap only bounds it. Flags on the composite, as in "%-D", do not reach its
            // parts.
            if (depth < 2) {
                Parse(expansion, pieces, depth + 1);
            }
            continue;
        }
        pieces.push_back({conversion, noPadding, {}});
    }
}

// The day, month or year field a conversion stands for ('d', 'm', 'y'), or 0.
char DateField(char conversion) {
    switch (conversion) {
    case 'd':
    case 'e':
        return 'd';
    case 'm':
    case 'b':
    case 'h':
    case 'B':
        return 'm';
    case 'y':
    case 'Y':
    case 'g':
    case 'G':
    case 'C':
        return 'y';
    default:
        return 0;
    }
}

bool IsTimeField(char conversion) {
    return std::string("HIklMSp").find(conversion) != std::string::npos;
}

// The text between adjacent fields (as `isField` tells), when it is the same between each
// pair of the first three fields and holds no letter or digit; otherwise "".
template <typename IsField>
std::string SeparatorOf(const std::vector<Piece>& pieces, IsField isField) {
    std::vector<std::string> between;
    int fields = 0;
    // On each of the first two fields it checks that a literal piece and another field follow and
    // records that literal, so between ends with zero, one or two gaps. Example: "%d/%m/%Y" gives
    // {"/", "/"} and so "/"; with "%d.%m%Y" only "." is recorded and returned.
    for (std::size_t i = 0; i < pieces.size() && fields < 3; ++i) {
        if (pieces[i].conversion == 0 || !isField(pieces[i].conversion)) {
            continue;
        }
        ++fields;
        if (fields == 3) {
            break;
        }
        const bool adjacent = i + 2 < pieces.size() && pieces[i + 1].conversion == 0 &&
                              isField(pieces[i + 2].conversion);
        if (!adjacent) {
            break;
        }
        between.push_back(pieces[i + 1].text);
    }
    // Two gaps that differ, as in "%Y-%m/%d", give no separator.
    if (between.empty() || (between.size() == 2 && between[0] != between[1])) {
        return {};
    }
    // Words between the fields ("4 de septiembre de 2002") are text, not a separator.
    for (const char c : between[0]) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            return {};
        }
    }
    return between[0];
}

// Literal text in the formatter's notation: letters, separators and quotes are quoted.
void AppendLiteral(std::string& out, const std::string& text) {
    std::string quoted;
    // Runs of letters, "/", ":" and "'" are gathered and written inside one pair of double quotes;
    // flush closes a run before any other character. Example: " de " becomes a blank, "de" in
    // double quotes, and a blank.
    auto flush = [&] {
        if (!quoted.empty()) {
            out += '"' + quoted + '"';
            quoted.clear();
        }
    };
    for (const char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // A double quote cannot sit inside the double-quoted run, so it is written alone between
        // single quotes.
        if (c == '"') {
            flush();
            out += "'\"'";
        } else if (letter || c == '/' || c == ':' || c == '\'') {
            quoted += c;
        } else {
            flush();
            out += c;
        }
    }
    flush();
}

// Empty for conversions with no pattern letter, such as %C or %H, which ConvertStrftimeDateFormat
// then drops; %e is unpadded whatever its flags.
std::string FieldPattern(const Piece& piece) {
    switch (piece.conversion) {
    case 'd':
        return piece.noPadding ? "d" : "dd";
    case 'e':
        return "d";
    case 'm':
        return piece.noPadding ? "m" : "mm";
    case 'y':
    case 'g':
        return "yy";
    case 'Y':
    case 'G':
        return "yyyy";
    case 'b':
    case 'h':
        return "mmm";
    case 'B':
        return "mmmm";
    case 'a':
        return "ddd";
    case 'A':
        return "dddd";
    default:
        return {};
    }
}

std::vector<Piece> Parse(const std::string& format) {
    std::vector<Piece> pieces;
    Parse(format, pieces);
    return pieces;
}

} // namespace

std::string ConvertStrftimeDateFormat(const std::string& strftimeFormat,
                                      const std::string& separator) {
    const std::vector<Piece> pieces = Parse(strftimeFormat);
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if (piece.conversion == 0) {
            // The literal must sit directly between two day, month or year fields; a gap next to a
            // weekday or a dropped conversion stays literal. Example: "%d.%m.%Y" with separator
            // "." gives "dd/mm/yyyy", and with an empty separator gives "dd.mm.yyyy".
            const bool betweenDateFields = i > 0 && i + 1 < pieces.size() &&
                                           DateField(pieces[i - 1].conversion) != 0 &&
                                           DateField(pieces[i + 1].conversion) != 0;
            if (betweenDateFields && !separator.empty() && piece.text == separator) {
                out += '/';
            } else {
                AppendLiteral(out, piece.text);
            }
            continue;
        }
        const std::string field = FieldPattern(piece);
        // Two fields of the same letter side by side would merge into one longer token.
        if (!field.empty() && !out.empty() && out.back() == field.front()) {
            out += "\"\"";
        }
        out += field;
    }
    return out;
}

LocaleInfo LangInfo::ToLocaleInfo() const {
    LocaleInfo info;
    info.shortDayNames = abbreviatedDayNames;
    info.longDayNames = dayNames;
    info.shortMonthNames = abbreviatedMonthNames;
    info.longMonthNames = monthNames;

    const std::vector<Piece> datePieces = Parse(dateFormat);
    const std::string dateSeparator =
        SeparatorOf(datePieces, [](char c) { return DateField(c) != 0; });
    // The empty separator itself goes to ConvertStrftimeDateFormat below, so the short format
    // keeps its literals as written while the settings show "/".
    info.dateSeparator = dateSeparator.empty() ? "/" : dateSeparator;
    info.shortDateFormat = ConvertStrftimeDateFormat(dateFormat, dateSeparator);

    const std::string timeSeparator = SeparatorOf(Parse(timeFormat), IsTimeField);
    info.timeSeparator = timeSeparator.empty() ? ":" : timeSeparator;

    // Collects d, m and y in order of first appearance: "%A %d %B %Y" gives "dmy", and "%F"
    // expands to "ymd". Only the first letter decides, and a format with no date field falls to
    // the day-first form.
    std::string order;
    for (const Piece& piece : datePieces) {
        const char field = DateField(piece.conversion);
        if (field != 0 && order.find(field) == std::string::npos) {
            order += field;
        }
    }
    if (!order.empty() && order.front() == 'm') {
        info.longDateFormat = "dddd, mmmm d, yyyy";
    } else if (!order.empty() && order.front() == 'y') {
        info.longDateFormat = "dddd, yyyy mmmm d";
    } else {
        info.longDateFormat = "dddd d mmmm yyyy";
    }
    return info;
}

} // namespace horavex::core
