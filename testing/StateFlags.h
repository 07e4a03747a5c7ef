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
        *this = StateFlags{};
        if (word == "JOG")
            jog = true;
        else if (word == "SLEW")
            slew = true;
        else if (word == "WARMUP")
            warmup = true;
        else if (word == "STOP")
            stop = true;
        else if (word == "TEST")
            test = true;
        else if (word == "TESTDONE")
            testDone = true;
        else if (word == "DISTORTION")
            distortion = true;
        else if (word == "END")
            end = true;
        else if (word == "DONE")
            test = done = true;
        else if (word == "DONE2")
            test = done2 = true;
        else if (word == "SAMPLE")
            test = sample = true;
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
