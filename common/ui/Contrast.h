#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QsciLexer;
class QsciScintilla;

// Text colours that stay readable under any desktop palette. Under a light palette every colour the
// window names (navy, blue, red, silver) is kept exactly; under a dark one a colour that would not read
// against its ground is moved towards white until it does, keeping its hue.

// The contrast ratio of two colours as WCAG 2 defines it: 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
// Text lighter than its ground.
bool IsDarkPalette(const QPalette& palette);
inline constexpr double kReadableContrast = 4.5;
// `wanted`, or the nearest mix of it with white or black that reaches `ratio` against `ground`.
QColor ReadableOn(const QColor& wanted, const QColor& ground, double ratio = kReadableContrast);

// The colour to paint a named colour in on the palette's `ground`: itself under a light palette.
QColor ThemedColour(const QColor& named, const QPalette& palette, QPalette::ColorRole ground = QPalette::Base);
// The same for a style sheet: the name as given when it is kept, the colour's #rrggbb otherwise.
QString ThemedCssColour(const QString& name, const QPalette& palette, QPalette::ColorRole ground = QPalette::Base);

// A lexer's styles on the palette's ground: its own colours and papers under a light palette (as they
// were when first themed), the ground and readable colours under a dark one.
void ThemeLexer(QsciLexer& lexer, const QPalette& palette);
// An editor's margins, caret and selection in the palette's colours, readable on their grounds.
void ThemeEditor(QsciScintilla& editor, const QPalette& palette);
