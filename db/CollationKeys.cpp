#include "db/CollationKeys.h"

#include <QString>
#include <unicode/ucol.h>

#include <stdexcept>

CollationKeys::CollationKeys(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return;
    const QByteArray name = locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(name.constData(), &status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("cannot open the collation of ") + name.constData());
    ucol_setAttribute(collator_, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator_, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
    ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator_, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
}

CollationKeys::~CollationKeys()
{
    if (collator_)
        ucol_close(collator_);
}

void CollationKeys::append(std::string_view utf8, std::string& arena)
{
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    const auto* units = reinterpret_cast<const UChar*>(text.utf16());
    const int length = int(text.size());
    if (!collator_) {
        // Code units, most significant byte first, compare as QString::compare() compares them.
        for (int i = 0; i < length; ++i) {
            arena += char(units[i] >> 8);
            arena += char(units[i] & 0xff);
        }
        return;
    }
    const std::size_t start = arena.size();
    // Most keys are a little longer than their text; a second try gets the exact size.
    std::size_t room = std::size_t(length) * 3 + 16;
    for (;;) {
        arena.resize(start + room);
        const int needed = ucol_getSortKey(collator_, units, length,
                                           reinterpret_cast<uint8_t*>(arena.data() + start), int(room));
        if (needed > 0 && std::size_t(needed) <= room) {
            // The key ends with a zero byte that no key holds elsewhere: without it, a shorter key that
            // is a prefix of a longer one still sorts first.
            arena.resize(start + std::size_t(needed) - 1);
            return;
        }
        room = std::size_t(needed > 0 ? needed : int(room) * 2);
    }
}
