#pragma once

#include <functional>
#include <memory>

class TZentavoTask;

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
};

using TZentavoCloudLinkFactory = std::function<std::unique_ptr<IZentavoCloudLink>()>;

// Installs the factory of fresh cloud objects (an empty function removes it).
void SetCloudLinkFactory(TZentavoCloudLinkFactory factory);

// A fresh cloud object for one blocking call, freed by the caller afterwards. Without an installed
// factory the answer is a link that fails every call as if there were no connection.
std::unique_ptr<IZentavoCloudLink> CreateCloudLink();
