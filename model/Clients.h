#pragma once

#include "platform/core/ObjectList.h"

#include <QHash>
#include <QString>

class TTreeFilerNode;
class TZentavoClientList;
class TZentavoClient;

enum TZentavoClientDisplayMode : int { cdmNumberName, cdmNumberNameContact, cdmNameContact, cdmContactName };

// Where the rest of the model keeps client numbers (projects and invoices). The root object
// implements it and installs itself in its client list.
class IZentavoClientReferences
{
public:
    virtual ~IZentavoClientReferences() = default;

    // True when an approved, paid or rejected invoice names the number.
    virtual bool IsClientNumberFrozen(const QString& Number) const = 0;
    // True when an invoice keeps a deleted client of that number: the number stays that client's.
    virtual bool IsClientNumberKept(const QString& Number) const = 0;
    // The client is about to be freed: every project drops its cached client; projects and draft
    // and submitted invoices with its number get an empty number.
    virtual void ClientDeleted(const TZentavoClient& Client) = 0;
    // Projects and draft and submitted invoices with OldNumber take NewNumber.
    virtual void ClientNumberChanged(const QString& OldNumber, const QString& NewNumber) = 0;
};

class TZentavoClient
{
public:
    TZentavoClient() = default;
    TZentavoClient(const TZentavoClient&) = delete;
    TZentavoClient& operator=(const TZentavoClient&) = delete;

    const QString& Number() const { return fNumber; }
    // Changes the number without any check; ChangeClientNumber is the checked form.
    void SetNumber(const QString& value);
    const QString& Name() const { return fName; }
    void SetName(const QString& value) { fName = value; }
    const QString& Contact() const { return fContact; }
    void SetContact(const QString& value) { fContact = value; }
    const QString& Address() const { return fAddress; }
    void SetAddress(const QString& value) { fAddress = value; }
    const QString& Postal() const { return fPostal; }
    void SetPostal(const QString& value) { fPostal = value; }
    const QString& City() const { return fCity; }
    void SetCity(const QString& value) { fCity = value; }
    const QString& State() const { return fState; }
    void SetState(const QString& value) { fState = value; }
    const QString& Email() const { return fEmail; }
    void SetEmail(const QString& value) { fEmail = value; }
    const QString& Telephone1() const { return fTelephone1; }
    void SetTelephone1(const QString& value) { fTelephone1 = value; }
    const QString& Telephone2() const { return fTelephone2; }
    void SetTelephone2(const QString& value) { fTelephone2 = value; }
    // Compressed rich text.
    const QString& Information() const { return fInformation; }
    void SetInformation(const QString& value) { fInformation = value; }
    const QString& TaxNumber() const { return fTaxNumber; }
    void SetTaxNumber(const QString& value) { fTaxNumber = value; }
    // Position in the list at creation.
    int Index() const { return fIndex; }

    // The list that holds the client; none for a copy (an invoice's frozen client).
    TZentavoClientList* Owner() const { return fOwner; }

    // The twelve texts, not the position.
    void Assign(const TZentavoClient& Source);
    // False for an empty number, one another client has or one a deleted client's invoices keep;
    // else renumbers the client and what refers to it.
    bool ChangeClientNumber(const QString& NewNumber);
    // By the list's display mode; cdmNumberName outside a list.
    QString DisplayText() const;
    QString DisplayText(TZentavoClientDisplayMode Mode) const;

    // The twelve texts; "Information" is kept in its compressed form, as stored.
    void WriteToFiler(TTreeFilerNode* Node) const;
    // Missing values keep the current ones.
    void ReadFromFiler(TTreeFilerNode* Node);

private:
    friend class TZentavoClientList;

    TZentavoClientList* fOwner = nullptr;
    QString fNumber;
    QString fName;
    QString fContact;
    QString fAddress;
    QString fPostal;
    QString fCity;
    QString fState;
    QString fEmail;
    QString fTelephone1;
    QString fTelephone2;
    QString fInformation;
    QString fTaxNumber;
    int fIndex = 0;
};

class TZentavoClientList : public TObjectList<TZentavoClient>
{
public:
    TZentavoClientList() = default;
    ~TZentavoClientList() override;

    void SetReferences(IZentavoClientReferences* References) { fReferences = References; }
    IZentavoClientReferences* References() const { return fReferences; }

    TZentavoClientDisplayMode DisplayMode() const { return fDisplayMode; }
    void SetDisplayMode(TZentavoClientDisplayMode value) { fDisplayMode = value; }

    using TObjectList<TZentavoClient>::Add;
    // A new empty client, appended.
    TZentavoClient* Add();
    // A new client with the next free number.
    TZentavoClient* AddNew();
    // The successor of the last non-empty number in list order, never one in use; "000001" first.
    // Numbers a deleted client's invoices keep are passed over.
    QString ComputeNewClientNumber() const;
    // Whether a client may take the number: not empty, no client has it and no invoice keeps it
    // for a deleted client.
    bool IsNumberFree(const QString& Number) const;
    // Every client without a number gets the next one, in list order (after reading a file).
    void NumberUnnumberedClients();

    TZentavoClient* GetClient(int idx) const { return Items(idx); }
    TZentavoClient* operator[](int idx) const { return Items(idx); }
    // The first client with exactly that number; none for an empty number.
    TZentavoClient* GetClientByNumber(const QString& Number) const;

    // False, changing nothing, while a frozen invoice names the client; else clears the references
    // to it and frees it.
    bool DeleteClient(TZentavoClient* Client);

    // Indexed "Client" children, then "DisplayMode". Reading replaces the list and numbers
    // the clients read without a number.
    void WriteToFiler(TTreeFilerNode* Filer) const;
    void ReadFromFiler(TTreeFilerNode* Filer);

    // Drops the number index; the next lookup rebuilds it.
    void FreeNumberIndex() { fIndexBuilt = false; fIndex.clear(); }

protected:
    void Notify(TZentavoClient* item, TListNotification action) override;

private:
    bool IsNumberKept(const QString& Number) const;

    IZentavoClientReferences* fReferences = nullptr;
    TZentavoClientDisplayMode fDisplayMode = cdmNumberName;
    mutable QHash<QString, TZentavoClient*> fIndex;
    mutable bool fIndexBuilt = false;
};
