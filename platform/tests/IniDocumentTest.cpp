/*
 * Checks IniDocument. Lookups ignore the case of section and key names, as well as blanks around
 * keys and values, and they accept CRLF lines. Set replaces an existing key in place and appends a
 * new key to the end of its section. A new section goes to the end of the document. Comments and
 * blank lines are kept.
 */
#include "platform/IniDocument.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

TEST(IniDocument, FindsValuesWithoutRegardToCaseAndSpacing) {
    const IniDocument doc(
        "; station profile\n"
        "[Settings]\n"
        "DBPath = /srv/qen1.mdb \n"
        "FormID=76\n"
        "[Ports]\r\n"
        "COM1=/dev/pts/3\r\n");
    EXPECT_EQ(doc.Get("settings", "dbpath"), "/srv/qen1.mdb");
    EXPECT_EQ(doc.Get("SETTINGS", "FormID"), "76");
    EXPECT_EQ(doc.Get("Ports", "com1"), "/dev/pts/3");
    EXPECT_EQ(doc.Get("Ports", "FormID"), std::nullopt);
    EXPECT_EQ(doc.Get("Other", "COM1"), std::nullopt);
}

TEST(IniDocument, SetReplacesInPlaceAndKeepsEverythingElse) {
    IniDocument doc("; keep me\n[Settings]\nFormID=76\n\n[Ports]\nCOM1=/dev/x\n");
    doc.Set("settings", "formid", "12");
    doc.Set("Settings", "CalID", "1");
    doc.Set("Ports", "COM2", "/dev/y");
    doc.Set("New", "Key", "a=b");
    // The replaced line takes the key's spelling given to Set ("formid"), and CalID goes in before
    // the blank line that ends [Settings].
    EXPECT_EQ(doc.Text(),
              "; keep me\n[Settings]\nformid=12\nCalID=1\n\n[Ports]\nCOM1=/dev/x\nCOM2=/dev/y\n"
              "\n[New]\nKey=a=b\n");
    // Only the first '=' splits key from value, so "a=b" reads back whole.
    EXPECT_EQ(IniDocument(doc.Text()).Get("New", "Key"), "a=b");
}

TEST(IniDocument, EmptyDocumentGrowsASection) {
    IniDocument doc;
    doc.Set("Settings", "MachineState", "20");
    EXPECT_EQ(doc.Text(), "[Settings]\nMachineState=20\n");
}

}  // namespace
}  // namespace tarvex
