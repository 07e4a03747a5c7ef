#pragma once

#include <string>

namespace tarvex {

// The eleven state flags of a run. A state word clears them all and sets its own;
// "DONE", "DONE2" and "SAMPLE" set TEST with theirs.
struct StateFlags {
    bool stop = false;
    bool slew = false;
    bool jog = false;
    bool warmup = false;
    bool test = false;
    bool testDone = false;
    bool distortion = false;
    bool sample = false;
    bool end = false;
    bool done = false;
    bool done2 = false;

    void Set(const std::string& word) {
        struct Marks {
            const char* word;
            bool StateFlags::*first;
            bool StateFlags::*second;  // null for the words that set one flag
        };
        static constexpr Marks kWords[] = {
            {"JOG", &StateFlags::jog, nullptr},
            {"SLEW", &StateFlags::slew, nullptr},
            {"WARMUP", &StateFlags::warmup, nullptr},
            {"STOP", &StateFlags::stop, nullptr},
            {"TEST", &StateFlags::test, nullptr},
            {"TESTDONE", &StateFlags::testDone, nullptr},
            {"DISTORTION", &StateFlags::distortion, nullptr},
            {"END", &StateFlags::end, nullptr},
            {"DONE", &StateFlags::test, &StateFlags::done},
            {"DONE2", &StateFlags::test, &StateFlags::done2},
            {"SAMPLE", &StateFlags::test, &StateFlags::sample},
        };
        *this = StateFlags{};
        for (const auto& marks : kWords) {
            if (word == marks.word) {
                this->*marks.first = true;
                if (marks.second != nullptr) {
                    this->*marks.second = true;
                }
            }
        }
    }

    // The word that set the flags now held; "" when none.
    std::string Word() const {
        if (sample)
            return "SAMPLE";
        if (done)
            return "DONE";
        if (done2)
            return "DONE2";
        if (test)
            return "TEST";
        if (jog)
            return "JOG";
        if (slew)
            return "SLEW";
        if (warmup)
            return "WARMUP";
        if (stop)
            return "STOP";
        if (testDone)
            return "TESTDONE";
        if (distortion)
            return "DISTORTION";
        if (end)
            return "END";
        return "";
    }
};

}  // namespace tarvex
