#pragma once

#include <QString>

#include <functional>
#include <memory>

class TZentavoProject;
class TZentavoTask;
class TZentavoTaskList;
enum TZentavoSyncMode : int;

// What the model asks of the cloud object. The cloud subsystem implements it and installs a
// factory with SetCloudLinkFactory; every call is blocking and answers the service's result code,
// or -1 when the call failed (no connection, a transport or service error).
class IZentavoCloudLink
{
public:
    virtual ~IZentavoCloudLink() = default;

    // "addTask": a positive result is the task's new server id (the link stores it in the task).
    virtual int AddTask(TZentavoTask& aTask) = 0;
    // "updateTask".
    virtual int UpdateTask(int ProjectID, TZentavoTask& aTask) = 0;
    // "deleteTask".
    virtual int DeleteTask(int taskID) = 0;

    // "setProjectName".
    virtual int SetProjectName(int ProjectID, const QString& NewName) = 0;
    // "deleteProject".
    virtual int DeleteProject(int ProjectID) = 0;
    // "setProjectColor" with the project's colour.
    virtual int SetProjectColor(TZentavoProject& Project) = 0;
    // "setProjectCloudAttr" with the project's attributes.
    virtual int SetProjectCloudAttr(TZentavoProject& Project) = 0;
    // "updateTasks": the project's own task list replaces the service's.
    virtual int UpdateTasks(int ProjectID, TZentavoTaskList& Tasks) = 0;
    // Blocking synchronisation of one project.
    virtual int Synchronize(TZentavoProject& Project, TZentavoSyncMode Mode) = 0;
};

using TZentavoCloudLinkFactory = std::function<std::unique_ptr<IZentavoCloudLink>()>;

// Installs the factory of fresh cloud objects (an empty function removes it).
void SetCloudLinkFactory(TZentavoCloudLinkFactory factory);

// A fresh cloud object for one blocking call, freed by the caller afterwards. Without an installed
// factory the answer is a link that fails every call as if there were no connection.
std::unique_ptr<IZentavoCloudLink> CreateCloudLink();

// What the cloud object knows of the signed-in account, set by it after sign-in and full
// synchronisation: the user's name at the service (activities of other users carry theirs) and
// the account's global attributes (a ";"-separated text).
const QString& CloudUserName();
void SetCloudUserName(const QString& value);
const QString& CloudGlobalAttributes();
void SetCloudGlobalAttributes(const QString& value);
