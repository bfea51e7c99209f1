#pragma once

#include "model/Zentavo.h"
#include "platform/core/ClockChange.h"
#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

#include <vector>

// A fresh root object on a fake clock that only moves when a test moves it.
class RootTest : public ::testing::Test
{
protected:
    static constexpr double Second = 1.0 / 86400;
    static constexpr double Minute = 1.0 / 1440;
    static constexpr double Hour = 1.0 / 24;

    void SetUp() override
    {
        FreeZentavo();
        clock = EncodeDateTime(2024, 11, 15, 9, 0, 0, 0);
        SetNowFunction([this] { return clock; });
        root = GetZentavo();
        root->OnChange = [this](void*) { ++changes; };
    }

    void TearDown() override
    {
        FreeZentavo();
        SetNowFunction(nullptr);
    }

    // A reading of the fake clock as a moment, with the zone's offset then.
    static TClockMoment At(TDateTime Reading) { return {Reading, LocalUtcOffsetAt(Reading)}; }

    // Moves the clock on by whole seconds (exact in day fractions of the test's range).
    void Advance(double seconds) { clock += seconds * Second; }

    TZentavoProject* AddProject(const QString& name)
    {
        TZentavoProject* p = root->Projects()->Add();
        p->SetName(name);
        return p;
    }

    // A stopped activity from start lasting hours.
    TZentavoActivity* AddEntry(TZentavoProject* p, TDateTime start, double hours, const QString& task = "Work",
                               double price = 10)
    {
        TZentavoActivity* a = p->Activities()->Add(true);
        a->SetStartTime(start);
        a->SetEndTime(IncDateTime(start, hours * Hour));
        a->SetTaskName(task);
        a->SetPrice(price);
        return a;
    }

    TDateTime clock = 0;
    TZentavo* root = nullptr;
    int changes = 0;
};

// The floating window as the root drives it: it records what it was told.
class FakeFloatingWindow : public IZentavoFloatingWindow
{
public:
    struct Question
    {
        QString Header;
        QString Text;
        int Type;
        TQuestionAnswerEvent OnAnswer;
    };

    void Execute() override
    {
        ++executed;
        showing = true;
    }
    bool Showing() const override { return showing; }
    void ClearPopupMenu() override { ++popupCleared; }
    void SetProjects(const TZentavoProjectBaseList& Projects) override
    {
        names.clear();
        for (const TZentavoProject* p : Projects)
            names.push_back(p->Name());
    }
    void RemoveProject(TZentavoProject* Project) override { removed.push_back(Project); }
    void Realign() override { ++realigned; }
    void RepaintButtons() override { ++repainted; }
    void RefreshHeader() override { ++headerRefreshed; }
    void AddQuestion(const QString& Header, const QString& Text, int QuestionType, TQuestionAnswerEvent OnAnswer) override
    {
        questions.push_back({Header, Text, QuestionType, std::move(OnAnswer)});
    }
    void SetPosition(TJvDesktopAlertPosition Position, int, int, bool CanMove) override
    {
        position = Position;
        canMove = CanMove;
    }
    void SetImages24(TImageList*) override {}

    int executed = 0;
    bool showing = false;
    int popupCleared = 0;
    int realigned = 0;
    int repainted = 0;
    int headerRefreshed = 0;
    std::vector<QString> names;
    std::vector<TZentavoProject*> removed;
    std::vector<Question> questions;
    TJvDesktopAlertPosition position = dapBottomRight;
    bool canMove = false;
};
