/*
 * Counts characters rather than UTF-16 units; a high surrogate followed by another unit takes two
 * units.
 */
#include "TextCut.h"

QString fn_qsCutToChars(const QString& text, size_t maxChars) {
    qsizetype units = 0;
    for (size_t chars = 0; chars < maxChars && units < text.size(); ++chars)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return text.left(units);
}
