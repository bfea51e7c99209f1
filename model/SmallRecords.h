#pragma once

#include "platform/core/ObjectList.h"
#include "platform/core/Types.h"

#include <QString>

// A message collected from the cloud service; the main window shows and removes them.
struct TZentavoMessage
{
    int Kind = 0;
    QString Text;
    int ID = 0;
    TDateTime Time = 0;
};

// The most the data file gives back of the messages not shown yet, and of each text.
constexpr int MaxStoredCloudMessages = 1000;
constexpr int MaxStoredCloudMessageText = 4096;

class TZentavoMessageList : public TObjectList<TZentavoMessage>
{
public:
    using TObjectList<TZentavoMessage>::Add;
    TZentavoMessage* Add(int Kind, int ID, TDateTime Time, const QString& Text)
    {
        return Add(std::make_unique<TZentavoMessage>(TZentavoMessage{Kind, Text, ID, Time}));
    }
};

// One project as the cloud service lists it.
struct TZentavoProjectInfo
{
    QString Name;
    int dbID = 0;
    int Color = 0;
    int Data = 0;
    int SyncCode = 0;
    int Lastactivity = 0;
};

class TZentavoProjectInfoList : public TObjectList<TZentavoProjectInfo>
{
public:
    // Position of the first entry with that server id, -1 when none.
    int IndexOfID(int ID) const
    {
        for (int i = 0; i < Count(); ++i)
            if (Items(i)->dbID == ID)
                return i;
        return -1;
    }
    // Position of the first entry named exactly so, -1 when none.
    int IndexOfName(const QString& Project) const
    {
        for (int i = 0; i < Count(); ++i)
            if (Items(i)->Name == Project)
                return i;
        return -1;
    }
};
