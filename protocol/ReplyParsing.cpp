#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/Profile.h"
#include "protocol/NorvikDLL.h"
#include "protocol/ReplyFields.h"

namespace norvik {
namespace {

constexpr const char* kSettings = "Settings";
constexpr const char* kMachineState = "MachineState";

// The test set is to be waited for.
constexpr int kWaitForTestSet = 20;

struct ReplyType {
    const char* code;
    const char* word;
};

// Compared in this order; the first equal code decides.
constexpr ReplyType kReplyTypes[] = {
    {"11", "HELLO"},      {"14", "REVISION"},   {"17", "RESET"},    {"1F", "STARTUPERR"},
    {"21", "MEASURE"},    {"22", "JOG"},        {"23", "SLEW"},     {"28", "END"},
    {"2F", "TESTERR"},    {"31", "QUERYRE"},    {"32", "QUERYIE"},  {"33", "FLAGS"},
    {"34", "VOLTAGERMS"}, {"35", "CURRENTRMS"}, {"38", "SWITCHES"}, {"39", "DISTORTION"},
    {"3A", "BARCODE"},    {"3F", "QUERYERR"},
};

int ReadMachineState() {
    return tarvex::Profile().GetProfileInt(kSettings, kMachineState, 0);
}

void WriteMachineState(int state) {
    tarvex::Profile().WriteProfileInt(kSettings, kMachineState, state);
}

std::uint16_t Word(unsigned long value) {
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

}  // namespace

const char* ParseTestSet(const char* reply) {
    const std::string_view text = reply ? reply : "";
    const auto head = text.substr(0, 4);
    const auto code = head.size() > 2 ? head.substr(head.size() - 2) : head;
    for (const auto& type : kReplyTypes) {
        if (code == type.code) {
            return type.word;
        }
    }
    return "INVALID";
}

std::unique_ptr<NorvikRevision> HandleRevision(const char* reply) {
    auto revision = std::make_unique<NorvikRevision>();
    ReplyFields fields(reply);
    fields.Number();  // the code field
    revision->version[2] = Word(fields.Next());
    revision->version[1] = Word(fields.Next());
    revision->version[0] = Word(fields.Next());
    // Field 4: its first two characters are the model number as text, and the
    // whole field is also read as a number.
    fields.Skip();
    const char* model = fields.Position();
    const std::size_t copied = strnlen(model, 2);
    std::memcpy(revision->modelCode, model, copied);
    revision->modelCode[copied] = '\0';
    revision->modelValue = Word(fields.Number());
    revision->trailer = Word(fields.Next());
    return revision;
}

std::unique_ptr<NorvikFlags> Flags(const char* reply, int /*mode*/) {
    auto flags = std::make_unique<NorvikFlags>();
    const int machineState = ReadMachineState();
    if (machineState == kWaitForTestSet) {
        WriteMachineState(kWaitForTestSet);
        flags->state = 28;
        flags->message = "Wait For Test Set";
        return flags;
    }
    ReplyFields fields(reply);
    fields.Number();  // the code field
    std::uint32_t words[8];
    for (auto& word : words) {
        word = Word(fields.Next());
    }
    flags->values[3] = words[0] | words[1] << 16;
    flags->values[0] = words[2] | words[3] << 16;
    flags->values[1] = words[4] | words[5] << 16;
    flags->values[2] = words[6] | words[7] << 16;
    if (machineState == 15 || machineState == 16) {
        WriteMachineState(13);
        flags->state = 31;
    }
    return flags;
}

std::unique_ptr<NorvikSwitch> Switches(const char* reply) {
    ReplyFields fields(reply);
    fields.Number();  // the code field
    const unsigned long v = fields.Next();
    auto result = std::make_unique<NorvikSwitch>();
    switch (v & 0xF00) {
        case 0x100:
            result->state = 28;
            result->message = "Waiting for Test Set";
            WriteMachineState(27);
            break;
        case 0x200:
            if ((v & 0x2) != 0) {
                WriteMachineState(0);
            }
            break;
        case 0x400:
            result->state = 28;
            result->message = "Waiting for Test Set";
            WriteMachineState(kWaitForTestSet);
            break;
        case 0x500:
            result->state = 28;
            result->message = "You Can Not Jog and Start at the same time.";
            WriteMachineState(kWaitForTestSet);
            break;
        default:
            break;
    }
    return result;
}

std::string Barcode(const char* reply) {
    std::string text;
    ReplyFields fields(reply);
    for (int i = 0; i < 20; ++i) {
        if (i > 0) {
            fields.Skip();
        }
        const char c = static_cast<char>(fields.Number() & 0xFF);
        // Letters as the C locale knows them, whatever locale the program runs in (a
        // Turkish one would not take "i" for a letter after upper-casing it). The code
        // field (":") never passes, so at most 19 characters come through.
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if ((c >= '0' && c <= '9') || letter) {
            text += c;
        }
    }
    return text;
}

}  // namespace norvik
