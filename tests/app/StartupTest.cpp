#include "app/Startup.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

namespace {

// Sets or clears one environment variable for the test's life and puts it back afterwards.
class ScopedEnv
{
public:
    ScopedEnv(const char* Name, const char* Value) : fName(Name), fHad(qEnvironmentVariableIsSet(Name))
    {
        fOld = qgetenv(Name);
        if (Value)
            qputenv(Name, Value);
        else
            qunsetenv(Name);
    }
    ~ScopedEnv()
    {
        if (fHad)
            qputenv(fName, fOld);
        else
            qunsetenv(fName);
    }

private:
    const char* fName;
    bool fHad;
    QByteArray fOld;
};

}  // namespace

TEST(StartupTest, ChoosesX11OnlyWhenAnXServerIsThereAndNothingWasChosen)
{
    struct Case
    {
        const char* Platform;
        const char* Display;
        QByteArray Expected;
    };
    const Case cases[] = {
        {nullptr, ":0", "xcb"},           // a desktop with an X server (XWayland too)
        {"", ":0", "xcb"},                // an empty choice is no choice
        {"wayland", ":0", "wayland"},     // the user's choice stays
        {"offscreen", ":0", "offscreen"},
        {nullptr, nullptr, ""},           // pure Wayland: Qt picks
        {nullptr, "", ""},
    };
    for (const Case& c : cases)
    {
        ScopedEnv platform("QT_QPA_PLATFORM", c.Platform);
        ScopedEnv display("DISPLAY", c.Display);
        ChooseDisplayPlatform();
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), c.Expected) << (c.Platform ? c.Platform : "(unset)") << " / "
                                                          << (c.Display ? c.Display : "(unset)");
    }
}
