#include "model/CloudInterface.h"

int IZentavoCloudLink::SetProjectName(int, const QString&) { return -1; }
int IZentavoCloudLink::DeleteProject(int) { return -1; }
int IZentavoCloudLink::SetProjectColor(TZentavoProject&) { return -1; }
int IZentavoCloudLink::SetProjectCloudAttr(TZentavoProject&) { return -1; }
int IZentavoCloudLink::UpdateTasks(int, TZentavoTaskList&) { return -1; }
int IZentavoCloudLink::Synchronize(TZentavoProject&, TZentavoSyncMode) { return -1; }

namespace {

TZentavoCloudLinkFactory& Factory()
{
    static TZentavoCloudLinkFactory factory;
    return factory;
}

// Answers every call as the cloud object does without a connection.
class TNoCloudLink final : public IZentavoCloudLink
{
public:
    int AddTask(TZentavoTask&) override { return -1; }
    int UpdateTask(int, TZentavoTask&) override { return -1; }
    int DeleteTask(int) override { return -1; }
};

QString& UserName()
{
    static QString name;
    return name;
}

QString& GlobalAttributes()
{
    static QString attributes;
    return attributes;
}

}  // namespace

void SetCloudLinkFactory(TZentavoCloudLinkFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<IZentavoCloudLink> CreateCloudLink()
{
    if (Factory()) {
        if (auto link = Factory()())
            return link;
    }
    return std::make_unique<TNoCloudLink>();
}

const QString& CloudUserName()
{
    return UserName();
}

void SetCloudUserName(const QString& value)
{
    UserName() = value;
}

const QString& CloudGlobalAttributes()
{
    return GlobalAttributes();
}

void SetCloudGlobalAttributes(const QString& value)
{
    GlobalAttributes() = value;
}
