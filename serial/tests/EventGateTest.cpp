/*
 * Tests an event gate that, while one of its handlers runs, queues the bytes, timer expiries and
 * further clicks that arrive and handles them after that handler ends, in arrival order, ending
 * with one idle call. Outside any handler a byte is not handled at once: the gate asks for a drain
 * through its fourth handler and handles the byte when Drain is called. The fixture writes each
 * handled event into record as text and counts the drain requests.
 */
#include "serial/EventGate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvex {
namespace {

class Gate : public ::testing::Test {
  protected:
    // The handlers are given in the order byte, timer, idle, drain request; each writes what it
    // saw into record, so a test compares a single sequence.
    EventGate gate{EventGate::Handlers{
        [this](unsigned char c) { record.push_back(std::string("byte ") + static_cast<char>(c)); },
        [this](int id) { record.push_back("timer " + std::to_string(id)); },
        [this] { record.push_back("idle"); }, [this] { ++drainRequests; }}};
    std::vector<std::string> record;
    int drainRequests = 0;
};

TEST_F(Gate, WhatArrivesDuringAHandlerWaitsAndIsHandledInArrivalOrderWithALaterClick) {
    gate.Click([&] {
        record.push_back("click 1 begins");
        // A message box is open: bytes, an expiry and another click come in.
        gate.PushByte('A');
        gate.PushTimer(5);
        // The nested click is queued, not run: the expected record puts it after timer 5 and
        // before byte B.
        gate.Click([&] { record.push_back("click 2"); });
        gate.PushByte('B');
        record.push_back("click 1 ends");
    });
    EXPECT_EQ(record, (std::vector<std::string>{"click 1 begins", "click 1 ends", "byte A",
                                                "timer 5", "click 2", "byte B", "idle"}));
    EXPECT_EQ(drainRequests, 0);  // the outermost handler drained them itself
}

// A line that never falls quiet: every byte handled lets the next one arrive (a
// reply during each pause of a run that cycles). Stop still gets its turn.
TEST_F(Gate, AClickIsNotHeldBackByALineThatNeverFallsQuiet) {
    int bytes = 0;
    bool stopped = false;
    // Each byte handled pushes another until the click stops it or 1000 have arrived; the idle and
    // drain handlers may be null here.
    EventGate endless{EventGate::Handlers{[&](unsigned char) {
                                              if (!stopped && ++bytes < 1000) {
                                                  endless.PushByte('0');
                                              }
                                          },
                                          [](int) {}, nullptr, nullptr}};
    endless.Click([&] {
        endless.PushByte('0');
        endless.Click([&] { stopped = true; });
    });
    EXPECT_TRUE(stopped);
    // Fewer than five bytes shows the queued click ran between bytes, not after the stream ended.
    EXPECT_LT(bytes, 5);
}

TEST_F(Gate, AByteOutsideAnyHandlerIsHandledFromAPostedDrainNotFromTheDelivery) {
    gate.PushByte('A');
    EXPECT_TRUE(record.empty());
    EXPECT_EQ(drainRequests, 1);
    gate.Drain();
    EXPECT_EQ(record, (std::vector<std::string>{"byte A", "idle"}));
}

TEST_F(Gate, AKilledTimersQueuedExpiryNeverActs) {
    gate.Click([&] {
        gate.PushTimer(5);
        gate.PushByte('A');
        gate.PushTimer(6);
        // Dropping timer 5 removes its expiry that is already queued, while timer 6 still acts.
        gate.DropTimer(5);
    });
    EXPECT_EQ(record, (std::vector<std::string>{"byte A", "timer 6", "idle"}));
}

TEST_F(Gate, AClickWaitsForBytesAlreadyQueued) {
    gate.PushByte('A');
    // The byte pushed outside a handler only requested a drain; the click handles that byte first,
    // then its own action.
    gate.Click([&] { record.push_back("click"); });
    EXPECT_EQ(record, (std::vector<std::string>{"byte A", "click", "idle"}));
}

TEST_F(Gate, ADialogOpenBesideARunLetsBytesThrough) {
    gate.Click([&] {
        // Inside RunOpen a byte is not held for the handler: it requests a drain, and Drain
        // handles it, with idle, before the dialog returns.
        gate.RunOpen([&] {
            gate.PushByte('A');
            EXPECT_EQ(drainRequests, 1);
            gate.Drain();
            EXPECT_EQ(record.back(), "idle");
            record.push_back("dialog closes");
        });
        gate.PushByte('B');  // the handler goes on: queued again
        record.push_back("handler ends");
    });
    EXPECT_EQ(record, (std::vector<std::string>{"byte A", "idle", "dialog closes", "handler ends",
                                                "byte B", "idle"}));
}

}  // namespace
}  // namespace tarvex
