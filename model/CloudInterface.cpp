/*
 * Keeps the installed factory and the signed-in account's name and global attributes in
 * function-local statics, each created on first use. CreateCloudLink asks the factory for a link
 * and falls back to TNoCloudLink, so every caller gets an object it can call.
 */
#include "model/CloudInterface.h"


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
    // Fails every call with -1 and leaves its arguments untouched, so callers take their
    // no-connection path.
    int AddTask(TZentavoTask&) override { return -1; }
    int UpdateTask(int, TZentavoTask&) override { return -1; }
    int DeleteTask(int) override { return -1; }
    int SetProjectName(int, const QString&) override { return -1; }
    int DeleteProject(int) override { return -1; }
    int SetProjectColor(TZentavoProject&) override { return -1; }
    int SetProjectCloudAttr(TZentavoProject&) override { return -1; }
    int UpdateTasks(int, TZentavoTaskList&) override { return -1; }
    int Synchronize(TZentavoProject&, TZentavoSyncMode) override { return -1; }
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
    // Moving in an empty function makes Factory() test false again.
    Factory() = std::move(factory);
}

std::unique_ptr<IZentavoCloudLink> CreateCloudLink()
{
    // A factory that is installed but returns no link also falls back, so the result is never
    // null.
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
