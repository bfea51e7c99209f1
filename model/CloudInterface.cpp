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
    int AddTask(TZentavoTask&) override { return -1; }
    int UpdateTask(int, TZentavoTask&) override { return -1; }
    int DeleteTask(int) override { return -1; }
};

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
