#pragma once

#include "reports/invoices/ZentavoInvoicesFrameUnit.h"
#include "tests/reports/ReportFixture.h"

#include <memory>

// The report fixture's model with an invoices page on it; changes counts OnInvoiceChanged.
class InvoicesPageFixture : public ReportFixture
{
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        frame = std::make_unique<TZTAVInvoicesFrame>();
        frame->resize(1200, 800);
        frame->OnInvoiceChanged = [this] { ++changes; };
    }
    void TearDown() override
    {
        frame.reset();
        ReportFixture::TearDown();
    }

    std::unique_ptr<TZTAVInvoicesFrame> frame;
    int changes = 0;
};
