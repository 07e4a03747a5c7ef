/*
 * Returns fixed command strings; the query commands first show a yes/no message naming the query,
 * and the status calls show their text the same way and return 1. No message's answer is read.
 */
#include "protocol/LibraryMessages.h"
#include "protocol/NorvikDLL.h"

namespace norvik {
namespace {

const char* AfterYesNo(const char* message, const char* command) {
    ShowLibraryMessage(message, MessageStyle::YesNo);
    return command;
}

}  // namespace

const char* Hello() {
    return "14;";
}
const char* Revision() {
    return "14;";
}
const char* Reset() {
    return "17;";
}
const char* End() {
    return "28,0000;";
}
const char* Distortion() {
    return "28,0000;";
}

const char* QueryRE() {
    return AfterYesNo("Query RE", "31;");
}
const char* QueryIE() {
    return AfterYesNo("Query IE", "32;");
}
const char* VoltageRMS() {
    return AfterYesNo("VoltageRMS", "34;");
}
const char* CurrentRMS() {
    return AfterYesNo("Current RMS", "35;");
}

int Status(std::string text) {
    ShowLibraryMessage(text, MessageStyle::YesNo);
    return 1;
}
int StartUpErr(std::string text) {
    return Status(std::move(text));
}
int QueryErr(std::string text) {
    return Status(std::move(text));
}

}  // namespace norvik
