#pragma once

class TTreeFilerNode;
class TZentavoInvoice;

// Replaces Node's children with the render data of Invoice that invoice templates draw: the
// header values, one Activity[i] per activity copy, one Summary[i] per visible time line and
// one Item[i] per visible amount line, the totals, the company block and the payment text of
// the invoice list. The print preview adds its layout keys and the template's fields on top.
void FillInvoiceRenderData(TTreeFilerNode* Node, const TZentavoInvoice* Invoice);
