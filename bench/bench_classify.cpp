// Times the run command's text work (comment stripping and classification) on a data-dump sized script,
// against the step-by-step rules, whose repeated whole-text passes grow with the square of the size.

#include "tests/support/ReferenceClassifier.h"
#include "workbench/StatementClassifier.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Single-row inserts with two quoted literals each, as a data export writes them.
QString InsertScript(int literals)
{
    QString script = QStringLiteral("-- stock items, exported\r\n");
    for (int row = 0; row < literals / 2; ++row)
        script += QStringLiteral("insert into stock_items (item_id, name, note) values (%1, 'item %1', "
                                 "'note for item %1');\r\n")
                      .arg(row);
    return script;
}

// Comment lines at the top, each removed by its own pass under the step-by-step rules.
QString CommentedScript(int lines)
{
    QString script;
    for (int line = 0; line < lines; ++line)
        script += QStringLiteral("-- change %1: reviewed, no action needed\r\n").arg(line);
    script += QStringLiteral("select * from stock_items;\r\n");
    return script;
}

// The text up to the last line break at or before the given size.
QString Prefix(const QString& text, qsizetype size)
{
    return text.left(text.lastIndexOf(u'\n', size - 1) + 1);
}

// Best of a few runs, in milliseconds; a single run when it is slow anyway.
double Milliseconds(const std::function<int()>& work, int& result)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        result = work();
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        best = run == 0 ? elapsed : std::min(best, elapsed);
        if (elapsed > 1000)
            break;
    }
    return best;
}

int Ours(const QString& text)
{
    return ClassifyStatement(StripComments(text));
}

int Reference(const QString& text)
{
    return ReferenceClassify(ReferenceStripComments(text));
}

void Compare(const char* title, const QString& script)
{
    std::printf("\n%s: %.1f MB (%lld characters)\n", title, double(script.size()) / 1e6,
                static_cast<long long>(script.size()));
    std::printf("%12s %14s %16s %8s\n", "text", "ours (ms)", "reference (ms)", "type");
    double largestReference = 0;
    qsizetype largestSize = 0;
    for (const qsizetype size : {100'000, 200'000, 400'000}) {
        const QString prefix = Prefix(script, size);
        int ours = 0;
        int reference = 0;
        const double oursTime = Milliseconds([&] { return Ours(prefix); }, ours);
        const double referenceTime = Milliseconds([&] { return Reference(prefix); }, reference);
        std::printf("%9lld KB %14.2f %16.1f %5d%s\n", static_cast<long long>(prefix.size() / 1000), oursTime,
                    referenceTime, ours, ours == reference ? "" : " (reference differs!)");
        largestReference = referenceTime;
        largestSize = prefix.size();
    }
    int type = 0;
    const double fullTime = Milliseconds([&] { return Ours(script); }, type);
    const double ratio = double(script.size()) / double(largestSize);
    std::printf("%9lld KB %14.2f %16.0f %5d  (reference extrapolated as the square of the size)\n",
                static_cast<long long>(script.size() / 1000), fullTime, largestReference * ratio * ratio,
                type);
}

} // namespace

int main()
{
    constexpr int literals = 200'000;
    Compare("INSERT script with 200,000 quoted literals", InsertScript(literals));
    Compare("Script opening with 100,000 comment lines", CommentedScript(100'000));
    return 0;
}
