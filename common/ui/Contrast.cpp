/*
 * Computes contrast from the colours' luminance and uses it to shift text colours on dark
 * palettes. A named colour goes through the palette test, then through a search for the smallest
 * shift that reads; the lexer's styles take the same path, starting from a saved copy of their own
 * colours. The editor's margins, caret and selection come straight from the palette, whether light
 * or dark.
 */
#include "common/ui/Contrast.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace {

double Channel(double value)
{
    value /= 255.0;
    // The sRGB curve back to linear light: a straight line near black, a power above it. A channel
    // of 10 is 0.039 and takes the line, giving about 0.003.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c)
{
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

QColor Mix(const QColor& from, const QColor& to, double share)
{
    auto mix = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

// Lexers number their styles below 128; the rest belong to Scintilla itself.
constexpr int kLexerStyles = 128;
const char kLightColours[] = "tovalinLightColours";

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
    // Sorting by luminance makes the order of arguments irrelevant.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkPalette(const QPalette& palette)
{
    return Luminance(palette.color(QPalette::Base)) < Luminance(palette.color(QPalette::Text));
}

QColor ReadableOn(const QColor& wanted, const QColor& ground, double ratio)
{
    if (ContrastRatio(wanted, ground) >= ratio)
        return wanted;
    // Away from the ground: towards white on a dark one, black on a light one. The smallest share of
    // it that reads, found by halving, keeps as much of the colour as possible.
    const QColor away = Luminance(ground) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    // `high` is a share known to read, or still 1 when none was found, which gives pure white or
    // black. Sixteen halvings narrow the gap to 1/65536, finer than one step of a channel.
    double low = 0, high = 1;
    for (int step = 0; step < 16; ++step) {
        const double middle = (low + high) / 2;
        (ContrastRatio(Mix(wanted, away, middle), ground) >= ratio ? high : low) = middle;
    }
    return Mix(wanted, away, high);
}

QColor ThemedColour(const QColor& named, const QPalette& palette, QPalette::ColorRole ground)
{
    // Antialiased strokes are a little fainter than their colour: a margin keeps their cores readable.
    return IsDarkPalette(palette) ? ReadableOn(named, palette.color(ground), kReadableContrast + 0.5) : named;
}

QString ThemedCssColour(const QString& name, const QPalette& palette, QPalette::ColorRole ground)
{
    const QColor named(name);
    const QColor themed = ThemedColour(named, palette, ground);
    return themed == named ? name : themed.name();
}

void ThemeLexer(QsciLexer& lexer, const QPalette& palette)
{
    // Saved before the first change, as the lexer afterwards returns the themed colours and a
    // return to a light palette could not restore its own. Style n stands at 2n (colour) and 2n +
    // 1 (paper), the defaults at 256 and 257.
    if (!lexer.property(kLightColours).isValid()) {
        QVariantList kept;
        for (int style = 0; style < kLexerStyles; ++style)
            kept << lexer.color(style) << lexer.paper(style);
        kept << lexer.defaultColor() << lexer.defaultPaper();
        lexer.setProperty(kLightColours, kept);
    }
    const QVariantList kept = lexer.property(kLightColours).toList();
    const bool dark = IsDarkPalette(palette);
    const QColor ground = palette.color(QPalette::Base);
    auto colour = [&](int at) {
        const QColor own = kept.at(at).value<QColor>();
        return dark ? ThemedColour(own, palette) : own;
    };
    // Dark papers all become the one ground that the text colours are measured against.
    auto paper = [&](int at) { return dark ? ground : kept.at(at).value<QColor>(); };
    for (int style = 0; style < kLexerStyles; ++style) {
        // An empty description marks a number that the lexer does not use.
        if (lexer.description(style).isEmpty())
            continue;
        lexer.setColor(colour(2 * style), style);
        lexer.setPaper(paper(2 * style + 1), style);
    }
    lexer.setDefaultColor(colour(2 * kLexerStyles));
    lexer.setDefaultPaper(paper(2 * kLexerStyles + 1));
}

void ThemeEditor(QsciScintilla& editor, const QPalette& palette)
{
    const QColor margin = palette.color(QPalette::Window);
    editor.setMarginsBackgroundColor(margin);
    editor.setMarginsForegroundColor(ReadableOn(palette.color(QPalette::WindowText), margin));
    editor.setFoldMarginColors(margin, margin);
    editor.setCaretForegroundColor(palette.color(QPalette::Text));
    editor.setSelectionBackgroundColor(palette.color(QPalette::Highlight));
    editor.setSelectionForegroundColor(palette.color(QPalette::HighlightedText));
}
