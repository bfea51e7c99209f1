/*
 * A process-wide, mutex-guarded table maps text numbers to strings and keeps the lines last given.
 * ParseTexts adds entries without clearing earlier ones, so a number not named again keeps its
 * text until FinalizeTexts clears the table.
 */
#include "app/datafile/TextTable.h"

#include "platform/Registry.h"
#include "platform/core/NumberText.h"

#include <QHash>
#include <QMutex>

namespace TextTable {
namespace {

struct TTable
{
    QMutex Mutex;
    // Sparse: most of the 100001 entries stay empty.
    QHash<int, QString> Texts;
    QStringList Lines;
    QString Language;
};

TTable& Table()
{
    // A function-local static, built on first use from any thread.
    static TTable table;
    return table;
}

}  // namespace

void SetTexts(const QStringList& Lines)
{
    {
        QMutexLocker lock(&Table().Mutex);
        Table().Lines = Lines;
    }
    // The lock is dropped first because ParseTexts takes the same non-recursive mutex.
    ParseTexts(Lines);
}

void ParseTexts(const QStringList& Lines)
{
    TTable& t = Table();
    QMutexLocker lock(&t.Mutex);
    for (const QString& line : Lines)
    {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        int number = 0;
        if (!TryStrToInt(line.left(eq), number) || number < 0 || number > MaxTextNumber)
            continue;
        // Only the first '=' splits, so the text may hold more '='; a repeated number replaces the
        // earlier text.
        t.Texts.insert(number, line.mid(eq + 1));
    }
}

QString GetText(int Number)
{
    TTable& t = Table();
    QMutexLocker lock(&t.Mutex);
    return t.Texts.value(Number);
}

QStringList Lines()
{
    QMutexLocker lock(&Table().Mutex);
    return Table().Lines;
}

QString LanguageCode()
{
    QMutexLocker lock(&Table().Mutex);
    return Table().Language;
}

void PresetTexts()
{
    SetTexts({QStringLiteral("40626=&OK")});
}

void FinalizeTexts()
{
    // Read before the table is locked here, since LanguageCode takes the same mutex.
    RegWriteString(QStringLiteral("Software\\VelqorMultiMedia"), QStringLiteral("Language"), LanguageCode());
    TTable& t = Table();
    QMutexLocker lock(&t.Mutex);
    t.Texts.clear();
    t.Lines.clear();
}

}  // namespace TextTable
