/*
 * Only digits change and letters or separators keep their places. For example, "A-19" turns its 9
 * into 0, carries, and gives "A-20".
 */
#include "model/DocumentNumber.h"

QString IncrementDocumentNumber(const QString& Number)
{
    QString result = Number;
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        const QChar c = result.at(i);
        if (c < u'0' || c > u'9')
            continue;
        if (c != u'9') {
            result[i] = QChar(c.unicode() + 1);
            break;
        }
        result[i] = u'0';
    }
    return result;
}
