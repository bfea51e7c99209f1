/*
 * Fills a TZentavo root with repeatable sample data, and one seeded generator makes every random
 * choice, so equal arguments give equal data. Tasks are rebuilt from a fixed table, and two closed
 * statuses are added when they are missing. Each project then gets its share of activities, laid
 * out in time order over a four-year window, with a drawn task, price, description and, for older
 * work, an invoice number and status. Tasks and statuses are created first because activities
 * refer to them by name.
 */
#include "tools/data-generator/DataGenerator.h"

#include "model/Projects.h"
#include "model/Tasks.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"

#include <QString>
#include <QStringList>

namespace {

// splitmix64: fixed on every platform, unlike the standard library's distributions.
class TRandom
{
public:
    // The increment is added before mixing, so a zero seed still yields a varied sequence.
    explicit TRandom(quint64 Seed) : fState(Seed) {}
    quint64 Next()
    {
        quint64 z = (fState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must be positive, because the result is the plain remainder of the next 64-bit value.
    int Below(int n) { return int(Next() % quint64(n)); }
    template <size_t N>
    const char* Pick(const char* const (&items)[N]) { return items[Below(int(N))]; }

private:
    quint64 fState;
};

const char* const Verbs[] = {"Review", "Fix", "Write", "Plan", "Discuss", "Update", "Test", "Prepare",
                             "Check", "Draft", "Refactor", "Deploy", "Document", "Call about", "Meet on"};
const char* const Objects[] = {"the login page", "invoice layout", "database migration", "quarterly report",
                               "client feedback", "release notes", "build scripts", "the offer",
                               "project plan", "support tickets", "the new logo", "API endpoints",
                               "user manual", "budget sheet", "test cases", "the onboarding flow"};
// Three of the ten entries are empty, so about three descriptions in ten carry no detail.
const char* const Details[] = {"", "", "", " with the team", " (follow-up)", " for the next sprint",
                               " – second round", " before the deadline", ", see mail from Monday",
                               " and notes for Jürgen"};
const char* const Clients[] = {"Acme Ltd", "Nordlicht GmbH", "Bakker & Zonen", "Café Müller",
                               "Blue River Inc", "Studio Ostrava", "Hansen ApS", "Lumen SA"};
const char* const Kinds[] = {"Website", "App", "Consulting", "Support", "Redesign", "Migration", "Audit"};

struct TTaskSeed
{
    const char* Name;
    double Price;
    TZentavoTaskType Type;
};
// Order matters, because the roll thresholds in the activity loop pick entries by position.
const TTaskSeed Tasks[] = {{"Work", 59, ttStandard},     {"Travel", 39, ttStandard},
                           {"Design", 79, ttStandard},   {"Meeting", 65, ttStandard},
                           {"Setup fee", 250, ttFixPrice}, {"Budget", 0, ttBudget}};

}  // namespace

void GenerateZentavoData(TZentavo* Root, int ProjectCount, int ActivityCount, quint64 Seed)
{
    TRandom random(Seed);
    Root->Projects()->Clear();
    Root->Tasks()->Clear();
    for (const TTaskSeed& seed : Tasks) {
        TZentavoTask* task = Root->Tasks()->Add(QString::fromUtf8(seed.Name));
        task->SetPrice(seed.Price);
        task->SetTaskType(seed.Type);
    }
    // A couple of closed statuses beside the defaults, as billing offices use them.
    for (const char* name : {"Billed", "Paid"})
        if (!Root->Statuses()->GetByName(QString::fromUtf8(name)))
            Root->Statuses()->Add(QString::fromUtf8(name))->SetStatusType(ptsClosed);
    Root->Statuses()->Fix();
    // Names are collected once, after Fix, so the later status draws see the final list.
    QStringList statuses;
    for (int i = 0; i < Root->Statuses()->Count(); ++i)
        statuses << Root->Statuses()->GetStatus(i)->Name();

    const TDateTime first = EncodeDate(2021, 1, 4);
    const int spanDays = 4 * 365;
    for (int p = 0; p < ProjectCount; ++p) {
        TZentavoProject* project = Root->Projects()->Add();
        project->SetName(QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(random.Pick(Clients)),
                                                      QString::fromUtf8(random.Pick(Kinds))).arg(p + 1));
        project->SetCategory(QString::fromUtf8(random.Pick(Clients)));
        // Splits activities evenly, giving the remainder to the first projects; for example, 10
        // over 3 gives 4, 3, 3. With no projects this line is never reached.
        const int count = ActivityCount / ProjectCount + (p < ActivityCount % ProjectCount ? 1 : 0);
        // Each project starts in the first half of the window, so it runs between 731 and 1460
        // days.
        const int startDay = random.Below(spanDays / 2);
        const int days = spanDays - startDay;
        for (int a = 0; a < count; ++a) {
            TZentavoActivity* activity = project->Activities()->Add(true);
            // In working hours, in order through the project's life, in whole minutes.
            const int day = startDay + int(qint64(days) * a / qMax(count, 1));
            // Starts fall between 08:00 and 16:59 and last 15 to 240 minutes in quarter-hour
            // steps; dividing by 1440 turns minutes into fractions of a day.
            const int minute = 8 * 60 + random.Below(9 * 60);
            const int length = 15 * (1 + random.Below(16));
            const TDateTime from = first + day + minute / 1440.0;
            activity->SetStartTime(from);
            activity->SetEndTime(from + length / 1440.0);
            // Mostly plain work, now and then something else.
            const int roll = random.Below(100);
            // Gives Work 60%, Travel 15%, Design 13%, Meeting 9%, Setup fee 2% and Budget 1%.
            const TTaskSeed& task = roll < 60 ? Tasks[0] : roll < 75 ? Tasks[1] : roll < 88 ? Tasks[2]
                                  : roll < 97 ? Tasks[3] : roll < 99 ? Tasks[4] : Tasks[5];
            activity->SetTaskName(QString::fromUtf8(task.Name));
            // One draw in four adds 0, 5 or 10, and the second draw happens only then, which keeps
            // the sequence fixed.
            activity->SetPrice(task.Price + (random.Below(4) == 0 ? 5 * random.Below(3) : 0));
            activity->SetDescription(QString::fromUtf8(random.Pick(Verbs)) + QLatin1Char(' ')
                                     + QString::fromUtf8(random.Pick(Objects)) + QString::fromUtf8(random.Pick(Details)));
            // Older work is mostly invoiced: one invoice per project and month.
            if (day < spanDays - 90 && random.Below(10) < 8) {
                // For example, project index 2 and day 400 give "2022-00109", because 2*48 +
                // 400/30 = 109, padded to five digits.
                activity->SetInvoiceNumber(QStringLiteral("%1-%2").arg(2021 + day / 365).arg(p * 48 + day / 30, 5, 10, QLatin1Char('0')));
                activity->SetStatus(statuses.at(random.Below(int(statuses.size()))));
            }
        }
    }
}
