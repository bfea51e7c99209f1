/*
 * Gives each report test a new root object, a fixed date format and a fixed clock, so report texts
 * and dates come out the same on any machine. SetUp saves the process-wide format settings and the
 * grid's seconds flag, then sets invariant settings with dd-mm-yyyy dates and fixes "now" at 20
 * December 2024, 12:00, before it builds the model. TearDown frees the model and restores those
 * globals, so a derived fixture must call both base methods. Tests add data with AddProject and
 * Add, and Build runs a TReportBuilder over the chosen report parts into a new content.
 */
#pragma once

#include "grid/GridDateTime.h"
#include "model/Clients.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "reports/report/ReportTables.h"

#include <gtest/gtest.h>

// A root object on a fixed clock with three projects: "Web" (client ACME, standard hours in
// November and December 2024 plus a budget), "App" (price option none) and "Docs" (closed work).
class ReportFixture : public ::testing::Test
{
protected:
    // TDateTime counts in days, so one hour is 1/24 of a day; 1.5 hours adds 0.0625.
    static constexpr double Hour = 1.0 / 24;

    void SetUp() override
    {
        savedSettings = FormatSettings();
        savedSeconds = GridIncludeSeconds;
        TFormatSettings fs = TFormatSettings::Invariant();
        fs.DateSeparator = QLatin1Char('-');
        fs.ShortDateFormat = QStringLiteral("dd-mm-yyyy");
        SetFormatSettings(fs);
        // The grid date formats come from the format settings, so they are rebuilt after every
        // change, here and in TearDown.
        InitGridDateFormats();
        GridIncludeSeconds = false;
        // Freeing before GetZentavo makes the root start empty, so data from an earlier test
        // cannot reach this one.
        FreeZentavo();
        SetNowFunction([] { return EncodeDateTime(2024, 12, 20, 12, 0, 0, 0); });
        root = GetZentavo();
        root->SetCurrency(QStringLiteral("EUR"));
        root->SetDecimalResolution(2);
        root->Statuses()->Add(QStringLiteral("Open"));
        root->Statuses()->Add(QStringLiteral("Done"))->SetStatusType(ptsClosed);

        TZentavoClient* acme = root->Clients()->AddNew();
        acme->SetName(QStringLiteral("ACME"));
        acme->SetContact(QStringLiteral("Jo"));
        web = AddProject(QStringLiteral("Web"));
        web->SetClientNumber(acme->Number());
        app = AddProject(QStringLiteral("App"));
        app->CloudSettings()->SetPriceOption(poNone);
        docs = AddProject(QStringLiteral("Docs"));

        // Web: 1:30 and 2:00 in November, 1:00 in December, a budget of 10 h at 50.
        Add(web, EncodeDateTime(2024, 11, 4, 9, 0, 0, 0), 1.5, QStringLiteral("Work"), 60);
        Add(web, EncodeDateTime(2024, 11, 5, 9, 0, 0, 0), 2, QStringLiteral("Work"), 60);
        Add(web, EncodeDateTime(2024, 12, 2, 9, 0, 0, 0), 1, QStringLiteral("Design"), 80)
            ->SetDescription(QStringLiteral("Logo"));
        // The budget entry starts on 1 November at 08:00, so a date filter that begins on 2
        // November leaves it out while keeping Web's November hours.
        Add(web, EncodeDateTime(2024, 11, 1, 8, 0, 0, 0), 10, QStringLiteral("Budget"), 50)->SetTaskType(ttBudget);
        // App: hidden prices.
        Add(app, EncodeDateTime(2024, 11, 6, 9, 0, 0, 0), 3, QStringLiteral("Work"), 40);
        // Docs: closed.
        Add(docs, EncodeDateTime(2024, 11, 7, 9, 0, 0, 0), 0.5, QStringLiteral("Work"), 20)
            ->SetStatus(QStringLiteral("Done"));

        // Each report covers all three projects unless a test changes options.Projects before it
        // builds.
        options.Projects = {web, app, docs};
    }

    void TearDown() override
    {
        FreeZentavo();
        SetNowFunction(nullptr);
        SetFormatSettings(savedSettings);
        InitGridDateFormats();
        GridIncludeSeconds = savedSeconds;
    }

    TZentavoProject* AddProject(const QString& name)
    {
        TZentavoProject* p = root->Projects()->Add();
        p->SetName(name);
        return p;
    }

    TZentavoActivity* Add(TZentavoProject* p, TDateTime start, double hours, const QString& task, double price)
    {
        TZentavoActivity* a = p->Activities()->Add(true);
        a->SetStartTime(start);
        // The end is the start plus hours in days; 9:00 plus 1.5 hours ends at 10:30.
        a->SetEndTime(start + hours * Hour);
        a->SetTaskName(task);
        a->SetPrice(price);
        // Each activity starts as "Open"; the Docs entry is then set to "Done", the status that
        // SetUp made closed.
        a->SetStatus(QStringLiteral("Open"));
        return a;
    }

    TReportContent Build(bool overviews, bool details, bool timeline)
    {
        TReportContent content;
        // All requested parts go into one content, in the order overviews, details, timeline,
        // because each Build call passes the same object.
        TReportBuilder builder(*root, options);
        if (overviews)
            builder.BuildOverviews(content);
        if (details)
            builder.BuildDetails(content);
        if (timeline)
            builder.BuildTimeline(content);
        return content;
    }

    TZentavo* root = nullptr;
    TZentavoProject* web = nullptr;
    TZentavoProject* app = nullptr;
    TZentavoProject* docs = nullptr;
    // Used by Build, and copied into frames by the tests, so a test changes it before either of
    // these.
    TReportOptions options;
    // Restored in TearDown together with savedSeconds.
    TFormatSettings savedSettings;
    bool savedSeconds = false;
};
