#pragma once

#include <QLocale>

#include <string>
#include <string_view>

struct UCollator;

// Byte-comparable sort keys of a locale's collation: two texts compare with memcmp() of their keys as
// QCollator (with its default settings) compares them for the same locale. The keys are ICU's, made
// with the attributes QCollator sets (normalization on, the locale's strength, no numeric mode,
// punctuation not ignored); the C locale orders by UTF-16 code units, as QCollator does there. Keys go
// one after another into one arena, so that a million of them cost no million allocations and a sort
// compares plain bytes instead of chasing a pointer per key.
class CollationKeys final {
public:
    explicit CollationKeys(const QLocale& locale = QLocale());
    ~CollationKeys();
    CollationKeys(const CollationKeys&) = delete;
    CollationKeys& operator=(const CollationKeys&) = delete;

    // Appends the key of a UTF-8 text (malformed bytes count as U+FFFD, as QString reads them) to
    // `arena`.
    void append(std::string_view utf8, std::string& arena);

private:
    UCollator* collator_ = nullptr;
    std::u16string text_; // the text being keyed, reused from one value to the next
};
