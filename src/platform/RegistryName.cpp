/*
 * Folds and compares names the way the store's NOCASE collation does, for use outside SQL.
 */
#include "RegistryName.h"

#include <algorithm>

namespace horavex::platform {

namespace {

// Only A-Z change; bytes of UTF-8 sequences fall outside that range and stay as they are.
char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string FoldName(std::string_view name) {
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), Fold);
    return folded;
}

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return Fold(x) == Fold(y); });
}

} // namespace horavex::platform
