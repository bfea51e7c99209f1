#pragma once

#include "platform/Registry.h"
#include "reports/invoices/ZentavoInvoicesFrameUnit.h"
#include "tests/reports/ReportFixture.h"

#include <QTemporaryDir>

#include <memory>

// The report fixture's model with an invoices page on it; changes counts OnInvoiceChanged. The
// print preview's choices go to a registry of the test's own.
class InvoicesPageFixture : public ReportFixture
{
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        ASSERT_TRUE(registryDir.isValid());
        TRegistry::SetFileName(registryDir.filePath(QStringLiteral("Registry.ini")));
        frame = std::make_unique<TZTAVInvoicesFrame>();
        frame->resize(1200, 800);
        frame->OnInvoiceChanged = [this] { ++changes; };
    }
    void TearDown() override
    {
        frame.reset();
        TRegistry::SetFileName(QString());
        ReportFixture::TearDown();
    }

    QTemporaryDir registryDir;
    std::unique_ptr<TZTAVInvoicesFrame> frame;
    int changes = 0;
};
