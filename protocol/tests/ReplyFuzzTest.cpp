// Random and mutated replies through every decoder. Built with AddressSanitizer
// and UndefinedBehaviorSanitizer: a read past the end of a reply fails the run.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ProtocolTestFixture.h"
#include "protocol/NorvikDLL.h"

namespace norvik {
namespace {

using ReplyFuzz = test::ProtocolTest;

// Well-formed replies for the decoders. The loop mutates them in turn, seed i modulo their count.
const std::vector<std::string> kSeeds = {
    "0011,0011,0011,0011",
    "0014,0001,0002,0003,40,0005",
    "0033,0001,0002,0003,0004,0005,0006,0007,0008",
    "0038,0404",
    "0038,0202",
    "003A,0041,0062,002D,0033",
    "0031,FFFF,7FFF,0000,0001,0002,0003,0004,0005,0006,0007,0008,0009,000A,000B,000C",
};

// Characters a reply may hold, and some it never should.
std::string RandomReply(std::mt19937& rng) {
    // Lower case, the x prefix, signs and whitespace test how the field parsers treat text outside
    // plain upper-case hex.
    static const std::string alphabet = "0123456789ABCDEFabcdefxX,;-+ \t";
    std::uniform_int_distribution<int> length(0, 80);
    // About one character in ten is any byte from 1 to 255. Zero is left out so no NUL cuts the C
    // string short.
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> anyByte(1, 255);
    std::uniform_int_distribution<size_t> fromAlphabet(0, alphabet.size() - 1);
    std::string reply;
    // The length runs from 0 to 80, so the empty reply is also tried.
    for (int i = length(rng); i > 0; --i) {
        reply += pick(rng) == 0 ? static_cast<char>(anyByte(rng)) : alphabet[fromAlphabet(rng)];
    }
    return reply;
}

std::string Mutate(std::string reply, std::mt19937& rng) {
    std::uniform_int_distribution<int> action(0, 4);
    std::uniform_int_distribution<int> anyByte(1, 255);
    // Between one and five edits, drawn with the same distribution that picks each edit.
    const int edits = 1 + action(rng);
    for (int i = 0; i < edits; ++i) {
        // On an empty reply the position is 0, which is valid for insert, erase and substr alike.
        const size_t at =
            reply.empty() ? 0 : std::uniform_int_distribution<size_t>(0, reply.size() - 1)(rng);
        switch (action(rng)) {
            case 0:
                reply.insert(at, 1, static_cast<char>(anyByte(rng)));
                break;
            case 1:
                if (!reply.empty())
                    reply.erase(at, 1);
                break;
            case 2:
                // Truncates mid-field or mid-reply.
                reply = reply.substr(0, at);
                break;
            case 3:
                // A 40-digit hex run overflows strtoul, which tests the
                // saturate-then-keep-the-low-word path.
                reply.insert(at, std::string(40, 'F'));
                break;
            default:
                // Adds a trailing field with a prefix but no digits.
                reply += ",0x";
                break;
        }
    }
    return reply;
}

void DecodeAll(const std::string& reply) {
    // Each reply sits in a buffer of exactly its own size, so any over-read is caught.
    std::vector<char> exact(reply.begin(), reply.end());
    exact.push_back('\0');
    const char* text = exact.data();
    // ParseTestSet gives a name for every input, "INVALID" when nothing matches, never a null
    // pointer.
    ASSERT_NE(ParseTestSet(text), nullptr);
    const auto revision = HandleRevision(text);
    // The model text is at most two characters, whatever the model field holds.
    ASSERT_LT(std::char_traits<char>::length(revision->modelCode), 3u);
    // Results are discarded: only a crash or a sanitizer report fails here. These two read and
    // write the profile's machine state.
    Flags(text, 1);
    Switches(text);
    ASSERT_LE(Barcode(text).size(), 20u);
}

TEST_F(ReplyFuzz, DecodersSurviveAnyReply) {
    // A fixed seed makes a failing reply come back on every run.
    std::mt19937 rng(20261212);
    for (const auto& seed : kSeeds) {
        DecodeAll(seed);
    }
    for (int i = 0; i < 3000; ++i) {
        DecodeAll(RandomReply(rng));
        DecodeAll(Mutate(kSeeds[static_cast<size_t>(i) % kSeeds.size()], rng));
    }
    // One huge field and thousands of empty fields test field splitting at both extremes.
    DecodeAll(std::string(100000, 'F'));
    DecodeAll(std::string(5000, ','));
}

}  // namespace
}  // namespace norvik
