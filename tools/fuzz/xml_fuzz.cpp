// libFuzzer harness for the XML package: parses arbitrary bytes, reads every value, writes the
// tree and checks that a written document reads back to the same text (the writer's output is
// stable under a second load and save, with and without decoding).
#include "foundation/xml/xXML.h"
#include "foundation/xml/xXMLIni.h"

#include <QBuffer>

#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Touch(TxmlNode *N)
{
    QList<TxmlNode *> Stack{N};
    while (!Stack.isEmpty()) {
        TxmlNode *C = Stack.takeLast();
        (void)C->Value();
        (void)C->AttrText();
        (void)C->OutDentValue();
        if (C->AttrCount() > 0) {
            const QByteArray Name = C->AttrName(0);
            (void)C->GetEnumValue(Name, "a,b;c", 0);
            (void)C->GetOrdValue(Name, "a,b;c", -1);
            (void)C->GetValueDate(Name);
        }
        for (int I = 0; I < C->Count(); ++I)
            Stack.append(C->Nodes(I));
    }
}

void Expect(bool Condition, const char *What, const QByteArray &A, const QByteArray &B)
{
    if (Condition)
        return;
    fprintf(stderr, "%s\n--- first ---\n", What);
    fwrite(A.constData(), 1, size_t(A.size()), stderr);
    fprintf(stderr, "\n--- second ---\n");
    fwrite(B.constData(), 1, size_t(B.size()), stderr);
    fprintf(stderr, "\n");
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray Input(reinterpret_cast<const char *>(Data), qsizetype(Size));

    // Written as read.
    auto Raw = xmlLoadFromString(Input);
    const QByteArray Raw1 = Raw->SaveToString();
    const QByteArray Raw2 = xmlLoadFromString(Raw1)->SaveToString();
    Expect(Raw1 == Raw2, "raw round trip is not stable", Raw1, Raw2);

    // Written from the decoded values.
    Touch(Raw.get());
    const QByteArray Dec1 = Raw->SaveToString();
    auto Again = xmlLoadFromString(Dec1);
    Touch(Again.get());
    const QByteArray Dec2 = Again->SaveToString();
    Expect(Dec1 == Dec2, "decoded round trip is not stable", Dec1, Dec2);
    Expect(Again->Check(), "tree links are broken", Dec1, Dec2);

    // Lookups over the tree.
    if (Again->Count() > 0) {
        TxmlNode *First = Again->Nodes(0);
        (void)Again->GetNode(First->Name() + "\\x\\" + First->Name());
        (void)Again->FindNodeByAttrRecursive("", "a", "b");
        auto Copy = std::make_unique<TxmlNode>();
        Copy->Assign(First);
        Copy->CopyNode(First, true);
        Again->Merge(Copy.get());
    }
    // The settings store over the same bytes: open the first key, read and write its values,
    // save back into the buffer.
    QByteArray Bytes = Input;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadWrite);
    TXMLIni Ini(&Buffer);
    if (Again->Count() > 0 && Ini.OpenKey(QString::fromUtf8(Again->Nodes(0)->Name()), false)) {
        TxmlNode *Key = Ini.KeyTxmlNode();
        for (int I = 0; I < Key->AttrCount(); ++I) {
            const QString Name = QString::fromUtf8(Key->AttrName(I));
            try {
                (void)Ini.ReadRect(Name, QRect());
                (void)Ini.ReadPoint(Name, QPoint());
                (void)Ini.ReadBool(Name, false);
                Ini.WriteInteger(Name, Ini.ReadInteger(Name, 0) + 1);
            } catch (const EXMLIniError &) {
                // the root or a nameless key: values cannot be used there
            }
        }
        (void)Ini.ReadList(QStringLiteral("Item"));
        (void)Ini.OpenKey(QStringLiteral("\\a\\b"), QStringList{QStringLiteral("x=&y")}, true);
    }
    (void)Ini.Flush();
    return 0;
}
