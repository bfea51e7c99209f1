// The invoices of the data file.

#include "model/Zentavo.h"

#include "storage/TreeFiler.h"

void TZentavo::WriteInvoicesToFiler(TTreeFilerNode* Filer)
{
    (void)Filer;
}

void TZentavo::ReadInvoicesFromFiler(TTreeFilerNode* Filer)
{
    (void)Filer;
}
